// GStreamer, initialised once per process on first use, in a way that leaves
// the host's signal handlers alone: no crash trap (a JVM handles SIGSEGV
// itself), the SIGPIPE action kept across the one-time setup of GIO's
// sockets, which network sources use, and every signal action put back after
// a plugin scan that ran inside the process.
//
//   std::string why;
//   if (!layer::mediaplayer::initialiseGStreamer(&why)) report(why);
#pragma once

#include <string>

namespace layer::mediaplayer {

// Thread-safe; the first call does the work and later calls give its outcome.
// On failure `why` (when not null) receives GStreamer's reason.
bool initialiseGStreamer(std::string* why);

}  // namespace layer::mediaplayer

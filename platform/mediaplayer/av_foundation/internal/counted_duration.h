// The duration of a local file whose container does not state it, counted
// with our own parser: raw MPEG audio (MP3, MP2, MP1) without a Xing, Info or
// VBRI frame count, where GStreamer can only estimate one from the bit rate
// and revises the estimate while it plays. The count reads every frame header
// once (a 10-minute MP3 in milliseconds).
//
//   std::optional<int64_t> ns = countedDurationNs("file:///music/a.mp3");
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace layer::mediaplayer::internal {

// Nanoseconds; none for a URI that is not a local file, a file that is not raw
// MPEG audio, or one that is and states its frame count itself.
std::optional<int64_t> countedDurationNs(const std::string& uri);

}  // namespace layer::mediaplayer::internal

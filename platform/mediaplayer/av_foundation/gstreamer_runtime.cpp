/*
 * Runs GStreamer's start-up under a once flag and keeps the result in a function-local static,
 * from which every caller is answered.
 */
#include "platform/mediaplayer/av_foundation/gstreamer_runtime.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/glib/signals/glib_signals.h"

namespace layer::mediaplayer {

namespace {

struct InitialisationOutcome {
  bool succeeded = false;
  std::string reason;
};

// A failure is kept as well: later calls return the same reason and do not try again.
const InitialisationOutcome& initialiseOnce() {
  static InitialisationOutcome outcome;
  static std::once_flag once;
  std::call_once(once, [] {
    layer::desktop::initialiseGioKeepingSignalHandlers();
    // Must come before gst_init_check, whose plugin scan would otherwise run with the trap
    // enabled.
    gst_segtrap_set_enabled(FALSE);
    GError* error = nullptr;
    // The plugin scan may run in this process (see runPuttingBackSignalActions).
    layer::desktop::runPuttingBackSignalActions(
        [&error] { outcome.succeeded = gst_init_check(nullptr, nullptr, &error); });
    if (!outcome.succeeded) outcome.reason = error ? error->message : "GStreamer could not be initialised.";
    if (error) g_error_free(error);
  });
  return outcome;
}

}  // namespace

bool initialiseGStreamer(std::string* why) {
  const InitialisationOutcome& outcome = initialiseOnce();
  // On success `why` keeps whatever the caller had in it.
  if (!outcome.succeeded && why) *why = outcome.reason;
  return outcome.succeeded;
}

}  // namespace layer::mediaplayer

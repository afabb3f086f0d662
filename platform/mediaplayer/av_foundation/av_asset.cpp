/*
 * Decides once, at construction, whether GStreamer has a source element for the URI's scheme; the
 * media is not opened, so a missing file still counts as playable.
 */
#include "platform/mediaplayer/av_foundation/av_asset.h"

#include <gst/gst.h>

#include <utility>

#include "platform/mediaplayer/av_foundation/gstreamer_runtime.h"

namespace layer::mediaplayer {

namespace {

bool sourceElementHandles(const std::string& uri) {
  if (uri.empty() || !initialiseGStreamer(nullptr) || !gst_uri_is_valid(uri.c_str())) return false;
  gchar* scheme = gst_uri_get_protocol(uri.c_str());
  const bool handled = scheme && gst_uri_protocol_is_supported(GST_URI_SRC, scheme);
  g_free(scheme);
  return handled;
}

}  // namespace

// uri_ is declared before playable_, so it already holds the moved text when the check reads it.
AVAsset::AVAsset(std::string uriText) : uri_(std::move(uriText)), playable_(sourceElementHandles(uri_)) {}

}  // namespace layer::mediaplayer

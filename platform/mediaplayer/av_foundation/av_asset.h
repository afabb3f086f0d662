// AVAsset: the media behind a URL, as far as the player needs to know it
// before loading: whether GStreamer can read it at all.
#pragma once

#include <string>

namespace layer::mediaplayer {

class AVAsset {
 public:
  // `uriText` is empty when there was no parsable URL.
  explicit AVAsset(std::string uriText);

  const std::string& URI() const { return uri_; }
  // False when the URL is missing or no GStreamer source element handles its
  // scheme (or GStreamer cannot be initialised).
  bool isPlayable() const { return playable_; }

 private:
  std::string uri_;
  bool playable_;
};

}  // namespace layer::mediaplayer

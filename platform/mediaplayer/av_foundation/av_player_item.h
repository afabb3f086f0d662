// AVPlayerItem: the timing and loading state of one piece of media. Its status
// moves from unknown to ready to play, or to failed with an error, by itself
// while GStreamer loads the media. Media that loads quickly (a local file) has
// settled by the time the item is made.
#pragma once

#include <chrono>
#include <memory>

#include "platform/mediaplayer/av_foundation/av_asset.h"
#include "platform/mediaplayer/av_foundation/ns_error.h"
#include "platform/mediaplayer/core_media/cm_time.h"

namespace layer::mediaplayer {

namespace internal {
class PlaybinSession;
}

enum AVPlayerItemStatus : NSInteger {
  AVPlayerItemStatusUnknown = 0,
  AVPlayerItemStatusReadyToPlay = 1,
  AVPlayerItemStatusFailed = 2,
};

// A local file prerolls in a few milliseconds. Making an item waits up to
// this long for it, so that its first status read finds it ready (or failed)
// instead of sending the caller into a poll whose interval is far longer than
// the preroll; slower media are still loading afterwards and settle by
// themselves.
inline constexpr std::chrono::milliseconds kQuickPrerollWait{50};

class AVPlayerItem {
 public:
  // Starts loading at once when the asset is playable, and returns when the
  // media has prerolled or failed, or after kQuickPrerollWait while it still loads.
  explicit AVPlayerItem(std::unique_ptr<AVAsset> asset);
  AVPlayerItem(const AVPlayerItem&) = delete;
  AVPlayerItem& operator=(const AVPlayerItem&) = delete;
  ~AVPlayerItem();

  AVAsset* asset() const { return asset_.get(); }
  AVPlayerItemStatus status() const;
  // Why the status is failed; none otherwise.
  std::optional<NSError> error() const;
  // Indefinite until the duration is known, and for live sources.
  CMTime duration() const;

  // The pipeline that plays the item; null when it could not be made.
  internal::PlaybinSession* session() const { return session_.get(); }

 private:
  std::unique_ptr<AVAsset> asset_;
  std::unique_ptr<internal::PlaybinSession> session_;
  std::optional<NSError> setUpError_;  // when there is no session
};

// Nanoseconds as a time of the same precision.
CMTime timeFromNanoseconds(int64_t nanoseconds);

}  // namespace layer::mediaplayer

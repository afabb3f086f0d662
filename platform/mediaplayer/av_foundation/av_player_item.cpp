/*
 * Loads one asset and reports how far it has come. The constructor settles which of two forms the
 * item keeps: with a session, whose state, error and duration are asked for anew on each call, or
 * without one, when setUpError_ holds the reason and the status is failed from the start.
 */
#include "platform/mediaplayer/av_foundation/av_player_item.h"

#include <utility>

#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

namespace layer::mediaplayer {

namespace {

constexpr CMTimeScale kNanosecondsPerSecond = 1000000000;

std::optional<NSError> notPlayableError(const AVAsset& asset) {
  NSError error;
  error.domain = AVFoundationErrorDomain;
  error.code = AVErrorFileFormatNotRecognized;
  error.localizedDescription = "The operation could not be completed";
  error.localizedFailureReason =
      asset.URI().empty() ? "There is no URL to play." : "No GStreamer source element handles " + asset.URI();
  return error;
}

}  // namespace

// Nothing is rounded: 2.5 s is value 2500000000 at this timescale.
CMTime timeFromNanoseconds(int64_t nanoseconds) { return CMTimeMake(nanoseconds, kNanosecondsPerSecond); }

AVPlayerItem::AVPlayerItem(std::unique_ptr<AVAsset> asset) : asset_(std::move(asset)) {
  // An asset that cannot be played gets its error here, and no pipeline is tried.
  if (!asset_->isPlayable()) {
    setUpError_ = notPlayableError(*asset_);
    return;
  }
  // When no session comes back, as with an unknown audio sink, setUpError_ is what error()
  // reports.
  session_ = internal::PlaybinSession::start(asset_->URI(), &setUpError_);
  // The result is not needed: media still loading after the wait reads as unknown until the
  // session's state changes.
  if (session_) session_->waitWhileLoading(kQuickPrerollWait);
}

AVPlayerItem::~AVPlayerItem() = default;

AVPlayerItemStatus AVPlayerItem::status() const {
  if (!session_) return AVPlayerItemStatusFailed;
  switch (session_->loadState()) {
    case internal::PlaybinSession::LoadState::Ready:
      return AVPlayerItemStatusReadyToPlay;
    case internal::PlaybinSession::LoadState::Failed:
      return AVPlayerItemStatusFailed;
    case internal::PlaybinSession::LoadState::Loading:
      break;
  }
  return AVPlayerItemStatusUnknown;
}

std::optional<NSError> AVPlayerItem::error() const { return session_ ? session_->error() : setUpError_; }

CMTime AVPlayerItem::duration() const {
  if (!session_) return kCMTimeIndefinite;
  const std::optional<int64_t> nanoseconds = session_->duration();
  // An unknown duration becomes indefinite, which is not numeric, so callers can tell it from a
  // length of zero.
  return nanoseconds ? timeFromNanoseconds(*nanoseconds) : kCMTimeIndefinite;
}

}  // namespace layer::mediaplayer

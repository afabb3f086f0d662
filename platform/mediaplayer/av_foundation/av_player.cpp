/*
 * Passes the player's calls on to the playbin session of its item. The item gets that session when
 * it is made, or has none for life; without one, controls do nothing and reads give fixed values
 * such as rate 0, time zero and volume 1. Player status tells only whether a session exists: media
 * that fails to load later shows as failed on the item, while the player stays ready.
 */
#include "platform/mediaplayer/av_foundation/av_player.h"

#include <limits>

#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

namespace layer::mediaplayer {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// A numeric time in nanoseconds, saturated to the 64-bit range.
int64_t nanosecondsFrom(CMTime time) {
  // Multiplying first keeps the fraction: 2200 at timescale 1000 gives 2200000000 ns. The product
  // can pass 64 bits, as with INT64_MAX at timescale 1, hence the wider type. The timescale must
  // not be zero.
  const __int128 nanoseconds = static_cast<__int128>(time.value) * kNanosecondsPerSecond / time.timescale;
  if (nanoseconds > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (nanoseconds < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(nanoseconds);
}

}  // namespace

AVPlayer::Ref AVPlayer::playerWithURL(CFURLRef url) {
  if (url == nullptr) return nullptr;
  // The asset keeps only the URL's text, so it does not depend on `url` staying alive.
  auto asset = std::make_unique<AVAsset>(layer::foundation::urlText(url));
  return Ref(new AVPlayer(std::make_unique<AVPlayerItem>(std::move(asset))));
}

AVPlayer::AVPlayer(std::unique_ptr<AVPlayerItem> item) : item_(std::move(item)) {}

AVPlayerStatus AVPlayer::status() const { return item_->session() ? AVPlayerStatusReadyToPlay : AVPlayerStatusFailed; }

std::optional<NSError> AVPlayer::error() const {
  if (item_->session()) return std::nullopt;
  return item_->error();
}

void AVPlayer::play() {
  if (auto* session = item_->session()) session->play();
}

void AVPlayer::pause() {
  if (auto* session = item_->session()) session->pause();
}

float AVPlayer::rate() const {
  const auto* session = item_->session();
  return session && session->isPlaying() ? 1.0f : 0.0f;
}

void AVPlayer::seekToTime(CMTime time) {
  auto* session = item_->session();
  // The timescale check keeps nanosecondsFrom from dividing by zero. Negative times do go through
  // to the session.
  if (session == nullptr || !CMTIME_IS_NUMERIC(time) || time.timescale <= 0) return;
  session->seek(nanosecondsFrom(time));
}

CMTime AVPlayer::currentTime() const {
  const auto* session = item_->session();
  return session ? timeFromNanoseconds(session->position()) : kCMTimeZero;
}

float AVPlayer::volume() const {
  const auto* session = item_->session();
  return session ? static_cast<float>(session->volume()) : 1.0f;
}

void AVPlayer::setVolume(float volume) {
  if (auto* session = item_->session()) session->setVolume(volume);
}

bool AVPlayer::isMuted() const {
  const auto* session = item_->session();
  return session && session->muted();
}

void AVPlayer::setMuted(bool muted) {
  if (auto* session = item_->session()) session->setMuted(muted);
}

void AVPlayer::setActionAtItemEnd(AVPlayerActionAtItemEnd action) {
  // Stored even without a session, so actionAtItemEnd() returns what was set.
  actionAtItemEnd_.store(action);
  // Advance and Pause both give true here; None alone lets the end pass without a pause.
  if (auto* session = item_->session()) session->setPauseAtEnd(action != AVPlayerActionAtItemEndNone);
}

}  // namespace layer::mediaplayer

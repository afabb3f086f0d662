// AVPlayer: plays the audio of one URL through GStreamer (playbin). The
// player makes its item for the URL and starts loading at once; its status
// and the item's change by themselves, so a caller may poll them. Making the
// player waits briefly (about 50 ms) for the media to preroll, so that a
// local file is usually ready at the first look. Players are
// reference-counted platform objects (CFRetain/CFRelease); the last release
// stops playback and tears the pipeline down.
//
//   AVPlayer::Ref player = AVPlayer::playerWithURL(url);
//   while (player->currentItem()->status() == AVPlayerItemStatusUnknown) wait();
//   player->play();
//   CMTime now = player->currentTime();
//
// The audio output is the GStreamer bin described by the environment variable
// LAYER_AUDIO_SINK (default "autoaudiosink"). Media with video plays its audio;
// no window is opened. Thread-safe.
#pragma once

#include <atomic>
#include <memory>

#include "platform/foundation/core_foundation/cf_base.h"
#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/mediaplayer/av_foundation/av_player_item.h"
#include "platform/mediaplayer/av_foundation/ns_error.h"
#include "platform/mediaplayer/core_media/cm_time.h"

namespace layer::mediaplayer {

enum AVPlayerStatus : NSInteger {
  AVPlayerStatusUnknown = 0,
  AVPlayerStatusReadyToPlay = 1,
  AVPlayerStatusFailed = 2,
};

enum AVPlayerActionAtItemEnd : NSInteger {
  AVPlayerActionAtItemEndAdvance = 0,  // with a single item, the same as pause
  AVPlayerActionAtItemEndPause = 1,
  AVPlayerActionAtItemEndNone = 2,  // the rate stays as it is
};

class AVPlayer final : public __CFType {
 public:
  struct Releaser {
    void operator()(AVPlayer* player) const { CFRelease(player); }
  };
  // One reference of the caller's.
  using Ref = std::unique_ptr<AVPlayer, Releaser>;

  // A player with an item for `url`, loading; null when url is null.
  static Ref playerWithURL(CFURLRef url);

  // Ready once the player has a pipeline for its item; failed, with an error,
  // when none could be made.
  AVPlayerStatus status() const;
  std::optional<NSError> error() const;
  AVPlayerItem* currentItem() const { return item_.get(); }

  void play();
  void pause();
  // 1.0 while playing, 0.0 otherwise.
  float rate() const;
  // A flushing seek that returns at once; times that are not numeric are ignored.
  void seekToTime(CMTime time);
  // The position, or the target of a seek that is still running.
  CMTime currentTime() const;

  // playbin's own volume (a linear factor, 1.0 unchanged; GStreamer keeps it
  // within [0, 10]) and mute, passed through.
  float volume() const;
  void setVolume(float volume);
  bool isMuted() const;
  void setMuted(bool muted);

  AVPlayerActionAtItemEnd actionAtItemEnd() const { return actionAtItemEnd_.load(); }
  void setActionAtItemEnd(AVPlayerActionAtItemEnd action);

 private:
  explicit AVPlayer(std::unique_ptr<AVPlayerItem> item);
  ~AVPlayer() override = default;

  std::unique_ptr<AVPlayerItem> item_;
  std::atomic<AVPlayerActionAtItemEnd> actionAtItemEnd_{AVPlayerActionAtItemEndPause};
};

}  // namespace layer::mediaplayer

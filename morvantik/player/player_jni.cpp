// AVPlayer's native methods: one platform player per handle. open puts the
// player in the handle table and close takes it out; every other method finds
// it there for the length of the call. Every method accepts a zero handle, or
// one already closed, and then does nothing.
#include <jni.h>

#include <chrono>
#include <memory>
#include <thread>

#include "com_brindlex_morvantik_player_AVPlayer.h"
#include "common/jni/scoped_string_chars.h"
#include "common/jni/throw.h"
#include "morvantik/player/player_exceptions.h"
#include "morvantik/player/player_handles.h"
#include "morvantik/player/player_time.h"
#include "platform/foundation/core_foundation/cf_string.h"
#include "platform/foundation/core_foundation/ns_url.h"
#include "platform/mediaplayer/av_foundation/av_player.h"

using layer::mediaplayer::AVPlayer;
using layer::mediaplayer::AVPlayerItem;

namespace {

// open polls the statuses at most this many times, sleeping between polls.
constexpr int kMaximumReadinessWaits = 100;
constexpr std::chrono::milliseconds kReadinessWait{100};

struct CFReleaser {
  void operator()(const void* object) const { CFRelease(object); }
};
using ScopedCFURL = std::unique_ptr<const __CFURL, CFReleaser>;
using ScopedCFString = std::unique_ptr<const __CFString, CFReleaser>;

using layer::player::playerHandles;
using layer::player::SharedPlayer;

SharedPlayer playerFrom(jlong handle) { return playerHandles().find(handle); }

// The URL made from the Java string's UTF-16 units as URLWithString: reads
// them (null when the text is not a URL even once encoded); false when the
// characters could not be had (exception pending).
bool makeURL(JNIEnv* env, jstring text, ScopedCFURL* url) {
  ScopedCFString string;
  {
    layer::jni::ScopedStringChars chars(env, text);
    if (chars.failed()) return false;
    string.reset(CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(chars.data()),
                                              chars.length()));
  }
  if (string) url->reset(layer::foundation::URLWithString(string.get()));
  return true;
}

bool statusesKnown(const AVPlayer& player, const AVPlayerItem& item) {
  if (player.status() == layer::mediaplayer::AVPlayerStatusUnknown) return false;
  return item.status() != layer::mediaplayer::AVPlayerItemStatusUnknown;
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_brindlex_morvantik_player_AVPlayer_open(JNIEnv* env, jclass, jstring urlText) {
  ScopedCFURL url;
  if (!makeURL(env, urlText, &url)) return 0;  // OutOfMemoryError pending

  // The only reference is this call's until the player proves ready.
  AVPlayer::Ref player = AVPlayer::playerWithURL(url.get());
  AVPlayerItem* item = player ? player->currentItem() : nullptr;
  const layer::mediaplayer::AVAsset* asset = item ? item->asset() : nullptr;
  if (asset == nullptr || !asset->isPlayable()) {
    layer::jni::throwByName(env, "java/io/IOException", "Asset is not playable.");
    return 0;
  }

  for (int waits = 0; !statusesKnown(*player, *item) && waits < kMaximumReadinessWaits; ++waits) {
    std::this_thread::sleep_for(kReadinessWait);
  }

  if (item->status() == layer::mediaplayer::AVPlayerItemStatusReadyToPlay) {
    player->setActionAtItemEnd(layer::mediaplayer::AVPlayerActionAtItemEndPause);
    // This call's reference becomes the handle's; close gives it back.
    return playerHandles().add(layer::player::sharePlayer(std::move(player)));
  }

  std::optional<NSError> error = item->error();
  if (!error) {
    layer::jni::throwByName(env, "java/io/IOException", "Failed to load media.");
    return 0;
  }
  const char* reason = error->localizedFailureReason ? error->localizedFailureReason->c_str() : nullptr;
  playerThrowIOExceptionIfError(env, static_cast<int32_t>(error->code), reason);
  return 0;
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_start(JNIEnv*, jclass, jlong handle) {
  if (SharedPlayer player = playerFrom(handle)) player->play();
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_stop(JNIEnv*, jclass, jlong handle) {
  if (SharedPlayer player = playerFrom(handle)) player->pause();
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_reset(JNIEnv*, jclass, jlong handle) {
  if (SharedPlayer player = playerFrom(handle)) player->seekToTime(kCMTimeZero);
}

JNIEXPORT jboolean JNICALL Java_com_brindlex_morvantik_player_AVPlayer_isPlaying(JNIEnv*, jclass, jlong handle) {
  const SharedPlayer player = playerFrom(handle);
  return player && player->rate() > 0.0f ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_setMuted(JNIEnv*, jclass, jlong handle,
                                                                            jboolean muted) {
  if (SharedPlayer player = playerFrom(handle)) player->setMuted(muted != JNI_FALSE);
}

JNIEXPORT jboolean JNICALL Java_com_brindlex_morvantik_player_AVPlayer_isMuted(JNIEnv*, jclass, jlong handle) {
  const SharedPlayer player = playerFrom(handle);
  return player && player->isMuted() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_setVolume(JNIEnv*, jclass, jlong handle,
                                                                             jfloat volume) {
  if (SharedPlayer player = playerFrom(handle)) player->setVolume(volume);
}

JNIEXPORT jfloat JNICALL Java_com_brindlex_morvantik_player_AVPlayer_getVolume(JNIEnv*, jclass, jlong handle) {
  const SharedPlayer player = playerFrom(handle);
  return player ? player->volume() : 0.0f;
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_setTime(JNIEnv*, jclass, jlong handle,
                                                                           jlong milliseconds) {
  if (SharedPlayer player = playerFrom(handle)) player->seekToTime(layer::player::timeFromMilliseconds(milliseconds));
}

JNIEXPORT jlong JNICALL Java_com_brindlex_morvantik_player_AVPlayer_getTime(JNIEnv*, jclass, jlong handle) {
  const SharedPlayer player = playerFrom(handle);
  return layer::player::millisecondsFromTime(player ? player->currentTime() : kCMTimeInvalid);
}

JNIEXPORT jlong JNICALL Java_com_brindlex_morvantik_player_AVPlayer_getDuration(JNIEnv*, jclass, jlong handle) {
  const SharedPlayer player = playerFrom(handle);
  const AVPlayerItem* item = player ? player->currentItem() : nullptr;
  return layer::player::millisecondsFromTime(item ? item->duration() : kCMTimeInvalid);
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_player_AVPlayer_close(JNIEnv*, jclass, jlong handle) {
  // Calls still under way keep the player until they return.
  playerHandles().remove(handle);
}

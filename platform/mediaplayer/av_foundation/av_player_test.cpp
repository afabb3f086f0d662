#include "platform/mediaplayer/av_foundation/av_player.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

// GLib allocates a block in its library constructor that it never frees;
// full stacks let the suppression name exactly that one.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=8";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n";
}

namespace layer::mediaplayer {
namespace {

using namespace std::chrono_literals;

class AVPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv(internal::kAudioSinkVariable, "fakeaudiosink", 1); }

  static AVPlayer::Ref playerFor(const std::string& urlText) {
    CFURLRef url = layer::foundation::createURL(urlText);
    AVPlayer::Ref player = AVPlayer::playerWithURL(url);
    CFRelease(url);
    return player;
  }

  static std::string mediaURL(const char* name) {
    return layer::foundation::fileURLText(std::string(LAYER_PLAYER_MEDIA_DIR) + "/" + name);
  }

  // Waits for the item to leave the unknown status, for at most 10 s.
  static AVPlayerItemStatus settledStatus(const AVPlayer& player) {
    for (int i = 0; i < 1000 && player.currentItem()->status() == AVPlayerItemStatusUnknown; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return player.currentItem()->status();
  }

  static double seconds(CMTime time) { return CMTimeGetSeconds(time); }
};

TEST_F(AVPlayerTest, LoadsPausedAndKnowsTheDuration) {
  AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->currentItem()->asset()->isPlayable());
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  EXPECT_EQ(player->status(), AVPlayerStatusReadyToPlay);
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_NEAR(seconds(player->currentItem()->duration()), 2.5, 0.01);
  EXPECT_NEAR(seconds(player->currentTime()), 0.0, 0.01);
}

TEST_F(AVPlayerTest, SeekReportsItsTargetAndPlaybackPausesAtTheEnd) {
  AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  player->seekToTime(CMTimeMakeWithSeconds(2.2, 1000));
  EXPECT_NEAR(seconds(player->currentTime()), 2.2, 0.001);  // at once, while the seek runs
  player->play();
  EXPECT_EQ(player->rate(), 1.0f);
  for (int i = 0; i < 300 && player->rate() > 0.0f; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_NEAR(seconds(player->currentTime()), 2.5, 0.05);
}

void customHandler(int) {}

// The host (a JVM) owns the signal handlers; nothing GStreamer loads for media
// with video may replace them.
TEST_F(AVPlayerTest, PlayingMediaWithVideoKeepsTheSignalHandlers) {
  const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR2};
  struct sigaction mine {};
  mine.sa_handler = customHandler;
  struct sigaction saved[std::size(signals)]{};
  for (size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], &mine, &saved[i]);

  AVPlayer::Ref player = playerFor(mediaURL("clip.mp4"));
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  player->play();
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(seconds(player->currentTime()), 0.1);
  player.reset();

  for (size_t i = 0; i < std::size(signals); ++i) {
    struct sigaction now {};
    sigaction(signals[i], &saved[i], &now);
    EXPECT_EQ(now.sa_handler, &customHandler) << "signal " << signals[i];
  }
}

TEST_F(AVPlayerTest, MissingFileFailsWithFileNotFound) {
  AVPlayer::Ref player = playerFor("file:///nonexistent/nothing-here.mp3");
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusFailed);
  std::optional<NSError> error = player->currentItem()->error();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, fnfErr);
  ASSERT_TRUE(error->localizedFailureReason);
  EXPECT_NE(error->localizedFailureReason->find("/nonexistent/nothing-here.mp3"), std::string::npos);
  EXPECT_FALSE(CMTIME_IS_NUMERIC(player->currentItem()->duration()));
}

TEST_F(AVPlayerTest, UnhandledSchemeAndMissingURLAreNotPlayable) {
  AVPlayer::Ref player = playerFor("nosuchscheme://host/a.mp3");
  ASSERT_TRUE(player);
  EXPECT_FALSE(player->currentItem()->asset()->isPlayable());
  EXPECT_EQ(player->currentItem()->status(), AVPlayerItemStatusFailed);
  EXPECT_FALSE(AVPlayer::playerWithURL(nullptr));
}

TEST_F(AVPlayerTest, BadAudioSinkSettingFailsThePlayer) {
  setenv(internal::kAudioSinkVariable, "no-such-sink-element", 1);
  AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
  setenv(internal::kAudioSinkVariable, "fakeaudiosink", 1);
  EXPECT_EQ(player->status(), AVPlayerStatusFailed);
  EXPECT_EQ(player->currentItem()->status(), AVPlayerItemStatusFailed);
  ASSERT_TRUE(player->error());
  EXPECT_NE(player->error()->localizedFailureReason->find("no-such-sink-element"), std::string::npos);
}

TEST(GStreamerErrors, MapToPlayerCodes) {
  struct Case {
    GQuark domain;
    gint code;
    NSInteger expected;
  };
  const Case cases[] = {
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, fnfErr},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, AVErrorUnknown},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, AVErrorFileFormatNotRecognized},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, AVErrorDecodeFailed},
      {GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, AVErrorFileFormatNotRecognized},
      {GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, AVErrorUnknown},
  };
  for (const Case& c : cases) {
    GError error{c.domain, c.code, const_cast<gchar*>("Something failed.")};
    const NSError result = internal::errorFromGStreamer(&error, "src.c(1): f (): /Pipeline:\nthe detail");
    EXPECT_EQ(result.code, c.expected) << c.code;
    EXPECT_EQ(result.localizedFailureReason, "Something failed. (the detail)");
  }
  GError bare{GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, const_cast<gchar*>("Stream failed.")};
  EXPECT_EQ(internal::errorFromGStreamer(&bare, "src.c(1): f (): /Pipeline").localizedFailureReason, "Stream failed.");
  EXPECT_EQ(internal::errorFromGStreamer(&bare, nullptr).localizedFailureReason, "Stream failed.");
}

}  // namespace
}  // namespace layer::mediaplayer

#include "platform/mediaplayer/av_foundation/av_player.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Making the player waits a little for the preroll: the first status read
// finds local media ready, unless the preroll took longer than the wait (a
// loaded machine, a decoder's first use in the process), and then making the
// player took the whole wait.
TEST_F(AVPlayerTest, MakingThePlayerWaitsForAQuickPreroll) {
  for (const char* name : {"tone.mp3", "tone.m4a", "tone.flac", "tone.wav"}) {
    SCOPED_TRACE(name);
    const auto started = std::chrono::steady_clock::now();
    AVPlayer::Ref player = playerFor(mediaURL(name));
    const auto took = std::chrono::steady_clock::now() - started;
    const AVPlayerItemStatus first = player->currentItem()->status();
    if (first == AVPlayerItemStatusUnknown) {
      EXPECT_GE(took, kQuickPrerollWait) << "returned before both the preroll and the wait";
    } else {
      EXPECT_EQ(first, AVPlayerItemStatusReadyToPlay);
    }
    EXPECT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  }
}

// A listening socket on the loopback that never answers: an HTTP source
// connects and then waits for a response that does not come.
class SilentServer {
 public:
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() {
    if (socket_ >= 0) ::close(socket_);
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_;
  int port_ = 0;
};

TEST_F(AVPlayerTest, WaitWhileLoadingEndsWhenTheLoadSettlesOrAtItsLimit) {
  using State = internal::PlaybinSession::LoadState;
  SilentServer silent;
  struct Case {
    std::string uri;
    std::chrono::milliseconds limit;
    State expected;
  };
  const Case cases[] = {
      {mediaURL("tone.wav"), 10s, State::Ready},
      {mediaURL("tone.mp3"), 10s, State::Ready},
      {"file:///nonexistent/nothing-here.mp3", 10s, State::Failed},
      {silent.url("/stream.mp3"), 300ms, State::Loading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    std::optional<NSError> failure;
    auto session = internal::PlaybinSession::start(c.uri, &failure);
    ASSERT_TRUE(session);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(session->waitWhileLoading(c.limit), c.expected);
    if (c.expected == State::Loading) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, c.limit) << "woken before the limit";
    }
    EXPECT_EQ(session->error().has_value(), c.expected == State::Failed);
  }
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

#include "platform/mediaplayer/av_foundation/av_player.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/mediaplayer/av_foundation/internal/counted_duration.h"
#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

namespace layer::mediaplayer {
namespace {

using namespace std::chrono_literals;

// Holds the first sound that reaches a session's audio output from now on, as
// a slow output would, until release() or until the output is set flushing
// (the stream being stopped), for at most 5 s. With kReportErrorWhenStopped, a
// stop is answered by an error posted from the output, as an element of a
// stream being stopped may post one.
class HeldSound {
 public:
  enum Stop { kJustLetGo, kReportErrorWhenStopped };

  HeldSound(internal::PlaybinSession& session, Stop stop) : stop_(stop) {
    GstElement* sink = nullptr;
    g_object_get(session.pipelineForTesting(), "audio-sink", &sink, nullptr);
    if (sink == nullptr) return;
    pad_ = gst_element_get_static_pad(sink, "sink");
    gst_object_unref(sink);
    if (pad_) probe_ = gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, &HeldSound::onBuffer, this, nullptr);
  }
  HeldSound(const HeldSound&) = delete;
  HeldSound& operator=(const HeldSound&) = delete;
  ~HeldSound() {
    if (pad_ == nullptr) return;
    release();
    waitUntilLetGo();
    gst_pad_remove_probe(pad_, probe_);
    gst_object_unref(pad_);
  }

  // The output's input pad, null when the session has no audio output.
  GstPad* pad() const { return pad_; }
  void release() { released_ = true; }
  // Whether a sound is held (or was), within 5 s.
  bool waitUntilHolding() const {
    for (int i = 0; i < 500 && !holding_; ++i) std::this_thread::sleep_for(10ms);
    return holding_;
  }
  // Whether the held sound was let go, within 10 s.
  bool waitUntilLetGo() const {
    for (int i = 0; i < 1000 && holding_ && !letGo_; ++i) std::this_thread::sleep_for(10ms);
    return letGo_;
  }
  // Whether the output was set flushing while the sound was held.
  bool stoppedWhileHeld() const { return stopped_; }

 private:
  static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<HeldSound*>(data);
    if (!self->armed_.exchange(false)) return GST_PAD_PROBE_OK;
    self->holding_ = true;
    for (int i = 0; i < 5000 && !self->released_ && !GST_PAD_IS_FLUSHING(pad); ++i) g_usleep(1000);
    const bool stopped = GST_PAD_IS_FLUSHING(pad);
    if (stopped && self->stop_ == kReportErrorWhenStopped) {
      GstElement* output = gst_pad_get_parent_element(pad);
      GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "Internal data stream error.");
      gst_element_post_message(output, gst_message_new_error(GST_OBJECT(output), error, "streaming stopped"));
      g_error_free(error);
      gst_object_unref(output);
    }
    self->stopped_ = stopped;
    self->letGo_ = true;
    return stopped ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  }

  const Stop stop_;
  GstPad* pad_ = nullptr;
  gulong probe_ = 0;
  std::atomic<bool> armed_{true};  // until the first sound
  std::atomic<bool> holding_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> letGo_{false};
};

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

// A seek asked for while the pipeline still prerolls (just made, or remade by
// the first start on a slow machine) cannot be taken yet; it is kept and runs
// once the preroll is over.
TEST_F(AVPlayerTest, SeekDuringThePrerollRunsOnceItIsOver) {
  for (const char* name : {"tone.wav", "tone.mp3"}) {
    SCOPED_TRACE(name);
    std::optional<NSError> failure;
    auto session = internal::PlaybinSession::start(mediaURL(name), &failure);
    ASSERT_TRUE(session);
    session->seek(1500 * 1000 * 1000LL);  // the preroll has barely begun
    EXPECT_EQ(session->position(), 1500 * 1000 * 1000LL);
    ASSERT_EQ(session->waitWhileLoading(10s), internal::PlaybinSession::LoadState::Ready);
    for (int i = 0; i < 100 && std::llabs(session->position() - 1500 * 1000 * 1000LL) > 30 * 1000 * 1000LL; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NEAR(static_cast<double>(session->position()) / 1e9, 1.5, 0.03);
    session->play();
    // How soon the sound starts depends on the machine: plays on from the seek, within a bound.
    for (int i = 0; i < 300 && session->position() <= 1600 * 1000 * 1000LL; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GT(static_cast<double>(session->position()) / 1e9, 1.6) << "plays on from the seek";
  }
}

// An end of stream already on its way when a seek is asked for (posted by a
// streaming thread that the seek overtook) ends where the player stood before
// the seek: playing goes on from the seek. One posted after the seek ends it.
TEST_F(AVPlayerTest, AnEndOfStreamFromBeforeASeekDoesNotEndTheSeek) {
  std::optional<NSError> failure;
  auto session = internal::PlaybinSession::start(mediaURL("tone.wav"), &failure);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->waitWhileLoading(10s), internal::PlaybinSession::LoadState::Ready);
  session->play();
  GstElement* pipeline = session->pipelineForTesting();
  // Made, and so numbered, before the seek; posted after it.
  GstMessage* stale = gst_message_new_eos(GST_OBJECT(pipeline));
  session->seek(1000 * 1000 * 1000LL);
  ASSERT_TRUE(gst_element_post_message(pipeline, stale));
  for (int i = 0; i < 30 && session->isPlaying(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(session->isPlaying()) << "paused by the end of where it stood before the seek";
  EXPECT_GE(session->position(), 1000 * 1000 * 1000LL);

  ASSERT_TRUE(gst_element_post_message(pipeline, gst_message_new_eos(GST_OBJECT(pipeline))));
  for (int i = 0; i < 300 && session->isPlaying(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(session->isPlaying()) << "an end of stream from after the seek pauses";
}

// A start before the media is ready plays the stream that the preroll is
// making: the first start remakes only a stream that has stood prerolled. Here
// the preroll is held at the output (as a sound server's slow stream set-up
// holds it) while the start comes; going back to ready would clear the
// output's caps, and nothing else does here.
TEST_F(AVPlayerTest, AStartBeforeTheMediaIsReadyDoesNotRemakeTheStream) {
  std::optional<NSError> failure;
  auto session = internal::PlaybinSession::start(mediaURL("tone.wav"), &failure);
  ASSERT_TRUE(session);
  HeldSound held(*session, HeldSound::kJustLetGo);
  ASSERT_TRUE(held.pad());
  std::atomic<int> capsCleared{0};
  const gulong handler =
      g_signal_connect(held.pad(), "notify::caps", G_CALLBACK(+[](GstPad* pad, GParamSpec*, gpointer cleared) {
                         GstCaps* caps = gst_pad_get_current_caps(pad);
                         if (caps) {
                           gst_caps_unref(caps);
                         } else {
                           ++*static_cast<std::atomic<int>*>(cleared);
                         }
                       }),
                       &capsCleared);

  ASSERT_TRUE(held.waitUntilHolding()) << "no sound reached the output";
  std::this_thread::sleep_for(150ms);  // longer than a prerolled stream may stand unremade
  EXPECT_EQ(session->loadState(), internal::PlaybinSession::LoadState::Loading);
  session->play();
  held.release();
  ASSERT_TRUE(held.waitUntilLetGo());
  ASSERT_EQ(session->waitWhileLoading(10s), internal::PlaybinSession::LoadState::Ready);
  for (int i = 0; i < 300 && session->position() <= 300 * 1000 * 1000LL; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(session->position(), 300 * 1000 * 1000LL) << "plays";
  g_signal_handler_disconnect(held.pad(), handler);
  EXPECT_EQ(capsCleared.load(), 0) << "the stream was made twice";
}

// The first start stops the stream to make it anew. A stream stopped in the
// middle of a seek's preroll may report an error as it goes (wavparse's loop
// reports a flow error when the stop catches it there, about once in a
// thousand starts on a loaded machine): that is the stop's echo, and the
// player plays on from the seek.
TEST_F(AVPlayerTest, AnErrorOfTheStreamTheFirstStartStopsIsNotAFailure) {
  std::optional<NSError> failure;
  auto session = internal::PlaybinSession::start(mediaURL("tone.wav"), &failure);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->waitWhileLoading(10s), internal::PlaybinSession::LoadState::Ready);
  std::this_thread::sleep_for(200ms);  // long enough for the first start to remake the stream

  HeldSound held(*session, HeldSound::kReportErrorWhenStopped);
  ASSERT_TRUE(held.pad());
  session->seek(1000 * 1000 * 1000LL);
  ASSERT_TRUE(held.waitUntilHolding()) << "the seek's preroll did not reach the audio output";
  session->play();  // stops the stream in the middle of the seek's preroll
  ASSERT_TRUE(held.waitUntilLetGo());
  ASSERT_TRUE(held.stoppedWhileHeld()) << "the stop did not set the audio output flushing";

  EXPECT_FALSE(session->error()) << session->error()->localizedFailureReason.value_or("");
  EXPECT_EQ(session->loadState(), internal::PlaybinSession::LoadState::Ready);
  EXPECT_TRUE(session->isPlaying());
  for (int i = 0; i < 300 && session->position() <= 1100 * 1000 * 1000LL; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(static_cast<double>(session->position()) / 1e9, 1.1) << "plays on from the seek";
}

TEST_F(AVPlayerTest, SeeksClampToTheMedia) {
  AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  const double duration = seconds(player->currentItem()->duration());
  struct Case {
    CMTime target;
    double expected;
  };
  const Case cases[] = {
      {CMTimeMakeWithSeconds(15.041, 1000), duration},
      {CMTimeMake(INT64_MAX, 1000), duration},
      {CMTimeMake(INT64_MAX, 1), duration},
      {CMTimeMakeWithSeconds(-3.0, 1000), 0.0},
      {CMTimeMakeWithSeconds(1.25, 1000), 1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.value);
    player->seekToTime(c.target);
    EXPECT_NEAR(seconds(player->currentTime()), c.expected, 0.001);
  }
}

// After a seek clamped to the end, the player is still usable: a seek into the
// media and a start play from there (the first start remakes the sound
// server's stream and seeks back to where the player stands).
TEST_F(AVPlayerTest, ASeekIntoTheMediaAfterOneToTheEndPlaysFromThere) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
    ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    player->seekToTime(CMTimeMake(INT64_MAX, 1000));
    EXPECT_NEAR(seconds(player->currentTime()), 2.5, 0.001);  // the clamped target, while the seek runs
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(seconds(player->currentTime()), 2.5, 0.03);
    player->seekToTime(CMTimeMakeWithSeconds(1.0, 1000));
    const auto started = std::chrono::steady_clock::now();
    player->play();
    std::this_thread::sleep_for(300ms);
    const float rate = player->rate();
    const double now = seconds(player->currentTime());
    // Measured against the time that really passed: a loaded machine
    // oversleeps, and after 1.5 s the media has ended.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed < 1.4) {
      EXPECT_EQ(rate, 1.0f) << "at " << now << " s, " << elapsed << " s after the start";
    }
    EXPECT_TRUE(now > 1.05 && now <= std::min(1.0 + elapsed, 2.5) + 0.03)
        << now << " s, " << elapsed << " s after the start";
  }
}

// Raw MPEG audio without a frame-count header has the count of its frames as
// its duration; every other file leaves the duration to GStreamer.
TEST(CountedDuration, CountsOnlyLocalMpegAudioThatDoesNotStateItsLength) {
  auto media = [](const char* name) {
    return layer::foundation::fileURLText(std::string(LAYER_PLAYER_MEDIA_DIR) + "/" + name);
  };
  struct Case {
    std::string uri;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {media("vbr.mp3"), 60.0},           // VBR, no header: GStreamer's estimate would be seconds off
      {media("stream.mp3"), 5.04},        // CBR, no header
      {media("tone.mp3"), std::nullopt},  // a Xing header states the count
      {media("long.mp3"), std::nullopt},
      {media("tone.wav"), std::nullopt},
      {media("tone.flac"), std::nullopt},
      {media("tone.m4a"), std::nullopt},
      {"file:///nonexistent/nothing-here.mp3", std::nullopt},
      {"http://127.0.0.1:9/stream.mp3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::optional<int64_t> ns = internal::countedDurationNs(c.uri);
    ASSERT_EQ(ns.has_value(), c.seconds.has_value());
    if (ns) {
      EXPECT_NEAR(static_cast<double>(*ns) / 1e9, *c.seconds, 0.05);
    }
  }
}

TEST_F(AVPlayerTest, MpegAudioWithoutAFrameCountKnowsItsDurationWhenReadyAndKeepsIt) {
  AVPlayer::Ref player = playerFor(mediaURL("vbr.mp3"));
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  const CMTime duration = player->currentItem()->duration();
  ASSERT_TRUE(CMTIME_IS_NUMERIC(duration));
  EXPECT_NEAR(seconds(duration), 60.0, 0.05);
  player->play();
  std::this_thread::sleep_for(1s);
  const CMTime later = player->currentItem()->duration();
  EXPECT_EQ(later.value, duration.value);
  EXPECT_EQ(later.timescale, duration.timescale);
}

// The player's own threads (the task thread that pauses at the end, the bus
// handler on GStreamer's streaming threads) and callers on many threads at
// once: controls, seeks into the last moments so that the end keeps coming,
// and reads, all on one player.
TEST_F(AVPlayerTest, ManyThreadsControlAndReadOnePlayer) {
  AVPlayer::Ref player = playerFor(mediaURL("tone.wav"));
  ASSERT_EQ(settledStatus(*player), AVPlayerItemStatusReadyToPlay);
  player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
  const double duration = seconds(player->currentItem()->duration());
  std::atomic<bool> stop{false};
  std::atomic<int> badTimes{0};
  std::atomic<int> badDurations{0};
  std::atomic<double> lastBadTime{0.0};
  std::atomic<double> lastBadDuration{0.0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      while (!stop.load()) {
        switch (random() % 6) {
          case 0:
            player->play();
            break;
          case 1:
            player->pause();
            break;
          case 2:
            player->seekToTime(CMTimeMakeWithSeconds(duration - 0.05 * (random() % 4), 1000));
            break;
          case 3:
            player->setVolume(static_cast<float>(random() % 10) / 4.0f);
            break;
          case 4:
            player->setMuted(random() % 2 == 0);
            break;
          default:
            player->seekToTime(kCMTimeZero);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
      }
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const double now = seconds(player->currentTime());
        if (!(now >= 0.0 && now <= duration + 0.05)) {
          badTimes.fetch_add(1);
          lastBadTime.store(now);
        }
        const double length = seconds(player->currentItem()->duration());
        if (length != duration) {
          badDurations.fetch_add(1);
          lastBadDuration.store(length);
        }
        (void)player->rate();
        (void)player->volume();
        (void)player->isMuted();
      }
    });
  }
  std::this_thread::sleep_for(3s);
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(badTimes.load(), 0) << "for instance " << lastBadTime.load() << " s";
  EXPECT_EQ(badDurations.load(), 0) << "for instance " << lastBadDuration.load() << " s";
  // Still a working player afterwards.
  player->seekToTime(CMTimeMakeWithSeconds(1.0, 1000));
  player->play();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(player->rate(), 1.0f);
  EXPECT_GT(seconds(player->currentTime()), 1.1);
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

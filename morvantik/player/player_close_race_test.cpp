// close racing calls on the same player, through the JNI entry points: two
// threads call in a loop, the main thread tells them to stop and closes the
// handle at once, so calls under way overlap the close and the last ones come
// after it with the handle the caller still holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "com_brindlex_morvantik_player_AVPlayer.h"
#include "morvantik/player/player_handles.h"
#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

namespace layer::player {
namespace {

using layer::mediaplayer::AVPlayer;
using namespace std::chrono_literals;

// Each round opens a fresh player and closes it under load, so this sets how many differently
// timed overlaps one mode tries.
constexpr int kRounds = 1000;
// Exclusive upper bound, in milliseconds, of the positions passed to setTime.
constexpr jlong kMediaMilliseconds = 2500;

enum class Mode { Start, GetTime, GetTimeStartSetTime };

// The result becomes part of the generated test names, where googletest accepts only letters,
// digits and underscores.
std::string nameOf(Mode mode) {
  switch (mode) {
    case Mode::Start:
      return "Start";
    case Mode::GetTime:
      return "GetTime";
    case Mode::GetTimeStartSetTime:
      return "GetTimeStartSetTime";
  }
  return "?";
}

// googletest finds this by argument-dependent lookup, so it has to stay in Mode's own namespace.
void PrintTo(Mode mode, std::ostream* out) { *out << nameOf(mode); }

// What open does once the media is ready: the handle of a paused player.
jlong openHandle(const std::string& path) {
  CFURLRef url = layer::foundation::createURL(layer::foundation::fileURLText(path));
  AVPlayer::Ref player = AVPlayer::playerWithURL(url);
  CFRelease(url);
  if (!player) return 0;
  // Up to 1000 polls of 10 ms, about ten seconds. A status still unknown after that fails the next
  // check and gives 0, which the test reports.
  for (int i = 0; i < 1000 && player->currentItem()->status() == layer::mediaplayer::AVPlayerItemStatusUnknown; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  if (player->currentItem()->status() != layer::mediaplayer::AVPlayerItemStatusReadyToPlay) return 0;
  player->setActionAtItemEnd(layer::mediaplayer::AVPlayerActionAtItemEndPause);
  return playerHandles().add(sharePlayer(std::move(player)));
}

// The null env and class are fine for these entry points because they use nothing but the handle
// and, for setTime, the position.
void call(Mode mode, jlong handle, int i) {
  switch (mode) {
    case Mode::Start:
      Java_com_brindlex_morvantik_player_AVPlayer_start(nullptr, nullptr, handle);
      break;
    case Mode::GetTime:
      Java_com_brindlex_morvantik_player_AVPlayer_getTime(nullptr, nullptr, handle);
      break;
    case Mode::GetTimeStartSetTime:
      // Successive i values rotate through getTime, start and setTime. The seek target wraps
      // within the media: i = 2 seeks to 74 ms, i = 68 to 2516 % 2500 = 16 ms.
      if (i % 3 == 0) Java_com_brindlex_morvantik_player_AVPlayer_getTime(nullptr, nullptr, handle);
      if (i % 3 == 1) Java_com_brindlex_morvantik_player_AVPlayer_start(nullptr, nullptr, handle);
      if (i % 3 == 2) {
        Java_com_brindlex_morvantik_player_AVPlayer_setTime(nullptr, nullptr, handle, (i * 37) % kMediaMilliseconds);
      }
      break;
  }
}

class PlayerCloseRace : public ::testing::TestWithParam<Mode> {
 protected:
  // Runs once before the suite's first test, so the variable is set before a player is opened
  // here. The final 1 replaces a value already in the environment.
  static void SetUpTestSuite() { setenv(layer::mediaplayer::internal::kAudioSinkVariable, "fakeaudiosink", 1); }
};

TEST_P(PlayerCloseRace, CloseOverlappingCallsNeitherCrashesNorHangsAndTheStaleHandleActsAsZero) {
  const std::string wav = std::string(LAYER_PLAYER_MEDIA_DIR) + "/tone.wav";
  // The fixed seed repeats the same delays in each run, though thread scheduling still varies.
  std::mt19937 random(29);
  std::set<jlong> handles;
  for (int round = 0; round < kRounds; ++round) {
    const jlong handle = openHandle(wav);
    ASSERT_NE(handle, 0) << "round " << round;
    // The set spans all rounds: a reused number would let a stale call reach a later round's
    // player.
    ASSERT_TRUE(handles.insert(handle).second) << "handle " << handle << " given twice";
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
      // The lambda captures this round's locals by reference, so both threads must be joined
      // before the round ends. An ASSERT between here and the join could return with joinable
      // threads, which ends the process.
      callers.emplace_back([&] {
        running.fetch_add(1);
        int i = 0;
        while (!stop.load()) call(GetParam(), handle, i++);
        call(GetParam(), handle, i);  // after the close
      });
    }
    while (running.load() < 2) std::this_thread::yield();
    // A delay of 0 to 2999 microseconds moves the close to different points of the callers' loops.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    stop.store(true);
    Java_com_brindlex_morvantik_player_AVPlayer_close(nullptr, nullptr, handle);
    for (std::thread& caller : callers) caller.join();

    // With no player found, the time is kCMTimeInvalid, which converts to the smallest 64-bit
    // value.
    EXPECT_EQ(Java_com_brindlex_morvantik_player_AVPlayer_getTime(nullptr, nullptr, handle), INT64_MIN);
    EXPECT_EQ(Java_com_brindlex_morvantik_player_AVPlayer_getDuration(nullptr, nullptr, handle), INT64_MIN);
    EXPECT_FALSE(Java_com_brindlex_morvantik_player_AVPlayer_isPlaying(nullptr, nullptr, handle));
    Java_com_brindlex_morvantik_player_AVPlayer_close(nullptr, nullptr, handle);  // a second close does nothing
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerCloseRace,
                         ::testing::Values(Mode::Start, Mode::GetTime, Mode::GetTimeStartSetTime),
                         [](const ::testing::TestParamInfo<Mode>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace layer::player

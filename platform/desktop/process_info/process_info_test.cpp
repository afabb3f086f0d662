// Activity tokens: their numbers name only their own activity, and activities
// begun and ended from many threads at once against the stand-ins for logind
// and the screen saver (desktop-session --services) hold their locks while in
// force, are each ended exactly once, and leave nothing held at the end.
#include "platform/desktop/process_info/process_info.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using layer::desktop::ActivityToken;
using layer::desktop::ProcessInfo;

constexpr NSActivityOptions kBothLocks = NSActivityUserInitiated | NSActivityIdleDisplaySleepDisabled;

// How many locks the stand-in on `bus` still holds.
size_t heldLocks(GBusType bus) {
  layer::desktop::GDBusConnectionPtr connection = layer::desktop::busConnection(bus);
  if (!connection) return 999;
  const bool system = bus == G_BUS_TYPE_SYSTEM;
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), system ? "org.freedesktop.login1" : "org.freedesktop.ScreenSaver",
      system ? "/org/freedesktop/login1" : "/org/freedesktop/ScreenSaver",
      system ? "org.freedesktop.login1.Manager" : "com.brindlex.testing.ScreenSaver", "ListInhibitors", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return 999;
  GVariant* list = g_variant_get_child_value(reply, 0);
  const size_t count = g_variant_n_children(list);
  g_variant_unref(list);
  g_variant_unref(reply);
  return count;
}

// Activities whose options take no lock, so no bus is asked.
ActivityToken* beginPlain(const char* reason) {
  return ProcessInfo::processInfo().beginActivity(NSActivityBackground, reason);
}

TEST(ProcessInfoNumbers, ANumberNamesOnlyItsOwnActivity) {
  ProcessInfo& info = ProcessInfo::processInfo();
  std::set<uint64_t> numbers;
  for (int i = 0; i < 200; ++i) {
    ActivityToken* ended = beginPlain("ended");
    const uint64_t stale = ended->number();
    EXPECT_NE(stale, 0u);
    EXPECT_TRUE(numbers.insert(stale).second) << "number " << stale << " given twice";
    ASSERT_EQ(info.endActivityNumbered(stale), ended);
    CFRelease(ended);

    // Usually at the freed token's address; its number is new all the same.
    ActivityToken* live = beginPlain("live");
    EXPECT_TRUE(numbers.insert(live->number()).second);
    EXPECT_EQ(info.endActivityNumbered(stale), nullptr);
    EXPECT_EQ(info.endActivityNumbered(0), nullptr);
    EXPECT_EQ(info.endActivityNumbered(live->number()), live);
    EXPECT_EQ(info.endActivityNumbered(live->number()), nullptr);
    CFRelease(live);
  }
}

TEST(ProcessInfoNumbers, EndingATokenTwiceDoesNothingTheSecondTime) {
  ActivityToken* token = beginPlain("twice");
  EXPECT_TRUE(ProcessInfo::processInfo().endActivity(token));
  EXPECT_FALSE(ProcessInfo::processInfo().endActivity(token));
  EXPECT_EQ(ProcessInfo::processInfo().endActivityNumbered(token->number()), nullptr);
  CFRelease(token);
}

TEST(ProcessInfoNumbers, OfThreadsEndingOneNumberAtOnceOneGetsTheToken) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 100; ++round) {
    ActivityToken* token = beginPlain("contended");
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (ProcessInfo::processInfo().endActivityNumbered(token->number()) == token) ++winners;
      });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(winners.load(), 1);
    CFRelease(token);
  }
}

TEST(ProcessInfoActivities, ManyThreadsBeginAndEndActivitiesAtOnce) {
  constexpr int kThreads = 16, kPerThread = 4;
  std::barrier allBegun(kThreads + 1), checked(kThreads + 1);
  std::atomic<int> withoutLocks{0}, endsRefused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<ActivityToken*> mine;
      for (int i = 0; i < kPerThread; ++i) {
        mine.push_back(ProcessInfo::processInfo().beginActivity(
            kBothLocks, "thread " + std::to_string(t) + " activity " + std::to_string(i)));
      }
      for (ActivityToken* token : mine)
        if (!token->holdsSystemSleepLock() || !token->holdsDisplaySleepLock()) ++withoutLocks;
      allBegun.arrive_and_wait();
      checked.arrive_and_wait();
      for (size_t i = 0; i < mine.size(); ++i) {
        // Half are ended and then released, half only released (which ends them).
        if (i % 2 == 0) {
          if (!ProcessInfo::processInfo().endActivity(mine[i])) ++endsRefused;
          if (ProcessInfo::processInfo().endActivity(mine[i])) ++endsRefused;  // a second end does nothing
        }
        CFRelease(mine[i]);
      }
    });
  }
  allBegun.arrive_and_wait();
  EXPECT_EQ(withoutLocks.load(), 0);
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SYSTEM), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SESSION), static_cast<size_t>(kThreads * kPerThread));
  checked.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(endsRefused.load(), 0);
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SYSTEM), 0u);
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SESSION), 0u);
}

TEST(ProcessInfoActivities, OneActivityEndedByManyThreadsAtOnceEndsOnce) {
  constexpr int kThreads = 16;
  ActivityToken* token = ProcessInfo::processInfo().beginActivity(kBothLocks, "shared");
  ASSERT_TRUE(token->holdsSystemSleepLock());
  std::barrier start(kThreads);
  std::atomic<int> ended{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      if (ProcessInfo::processInfo().endActivity(token)) ++ended;
      (void)token->holdsDisplaySleepLock();  // reading the token while others end it
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ended.load(), 1);
  EXPECT_FALSE(token->holdsSystemSleepLock());
  EXPECT_FALSE(token->holdsDisplaySleepLock());
  CFRelease(token);
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SYSTEM), 0u);
  EXPECT_EQ(heldLocks(G_BUS_TYPE_SESSION), 0u);
}

}  // namespace

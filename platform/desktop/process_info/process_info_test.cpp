/*
 * The tests begin activities that take no lock, end them by token or by number, and check what
 * each ending returns. All of them go through the one process-wide ProcessInfo, so each test ends
 * what it began. Ending leaves the reference from beginActivity alone, so a token stays readable
 * until the test's own CFRelease.
 */
#include "platform/desktop/process_info/process_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace layer::desktop {
namespace {

// Activities whose options take no lock, so no bus is asked.
ActivityToken* beginPlain(const char* reason) {
  // NSActivityBackground is 0xFF: neither bit 20 (system sleep) nor bit 40 (display sleep) is set.
  return ProcessInfo::processInfo().beginActivity(NSActivityBackground, reason);
}

TEST(ProcessInfo, ANumberNamesOnlyItsOwnActivity) {
  ProcessInfo& info = ProcessInfo::processInfo();
  std::set<uint64_t> numbers;
  for (int i = 0; i < 200; ++i) {
    ActivityToken* ended = beginPlain("ended");
    // Copied out because the token may be gone after CFRelease, while the number is still tried
    // below.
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

TEST(ProcessInfo, EndingATokenTwiceDoesNothingTheSecondTime) {
  ActivityToken* token = beginPlain("twice");
  EXPECT_TRUE(ProcessInfo::processInfo().endActivity(token));
  EXPECT_FALSE(ProcessInfo::processInfo().endActivity(token));
  // Ending by token also retires the number, although the token itself is still referenced.
  EXPECT_EQ(ProcessInfo::processInfo().endActivityNumbered(token->number()), nullptr);
  CFRelease(token);
}

TEST(ProcessInfo, OfThreadsEndingOneNumberAtOnceOneGetsTheToken) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 100; ++round) {
    ActivityToken* token = beginPlain("contended");
    std::atomic<int> winners{0};
    // Holds the threads back until all are created, so their calls overlap instead of running in
    // creation order.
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

}  // namespace
}  // namespace layer::desktop

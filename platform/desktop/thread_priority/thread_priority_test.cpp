/*
 * Checks the mapping from priorities to nice values as plain arithmetic, then applies a priority
 * to a real thread and reads the result back from the system.
 */
#include "platform/desktop/thread_priority/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <thread>

namespace {

// At 0.25 and nice 0 the way down is half of 19, 9.5, which rounds to 10; at 0.3 and nice -5 it is
// 0.4 of 24, 9.6, so -5 + 10 gives 5.
TEST(ThreadPriority, MapsThePlatformScaleOntoNiceValues) {
  struct Case {
    double priority;
    int processNice, expected;
  } cases[] = {
      {1.0, 0, 0}, {0.75, 0, 0}, {0.5, 0, 0},   {0.49, 0, 0}, {0.25, 0, 10}, {0.0, 0, 19}, {-3.0, 0, 19},
      {7.0, 0, 0}, {0.0, 5, 19}, {0.25, 5, 12}, {0.9, 5, 5},  {0.0, 19, 19}, {0.3, -5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.priority << " at nice " << c.processNice);
    EXPECT_EQ(layer::desktop::niceValueForPriority(c.priority, c.processNice), c.expected);
  }
}

int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(ThreadPriority, ChangesOnlyTheCallingThread) {
  const int before = niceOfThisThread();
  int inThread = 0;
  bool changed = false;
  // A thread of its own takes the change, because an unprivileged thread could not undo it
  // afterwards. The join makes its two results readable here.
  std::thread worker([&] {
    changed = layer::desktop::setThreadPriority(0.0);
    inThread = niceOfThisThread();
  });
  worker.join();
  EXPECT_TRUE(changed);
  EXPECT_EQ(inThread, 19);
  EXPECT_EQ(niceOfThisThread(), before);
  EXPECT_FALSE(layer::desktop::setThreadPriority(std::nan("")));
}

}  // namespace

/*
 * Exercises the process-wide queue from outside: the order and thread of posted tasks, nested
 * waits, exceptions, GLib sources on its context, and many threads posting at once. The tests
 * share one queue and one thread, so a task left blocked by one test would stall those after it.
 */
#include "platform/desktop/main_queue/main_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using layer::desktop::MainQueue;

TEST(MainQueue, PostReturnsBeforeTheTaskRunsAndTasksRunInOrderOnTheQueueThread) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  std::promise<std::thread::id> ranOn;

  MainQueue::shared().post([open] { open.wait(); });  // holds the queue
  for (int i = 0; i < 3; ++i) {
    MainQueue::shared().post([&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
    });
  }
  MainQueue::shared().post([&] { ranOn.set_value(std::this_thread::get_id()); });
  {
    // The gate task is still waiting, so nothing queued behind it can have run yet.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(order.empty()) << "a posted task ran before post returned";
  }
  gate.set_value();
  // The last task posted sets this value, so having it also means that 0, 1 and 2 have been
  // recorded.
  std::thread::id queueThread = ranOn.get_future().get();
  EXPECT_NE(queueThread, std::this_thread::get_id());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(MainQueue, RunAndWaitRunsOnTheQueueAndNestsWithoutDeadlock) {
  bool onQueue = false, nestedOnQueue = false;
  MainQueue::shared().runAndWait([&] {
    onQueue = MainQueue::shared().isCurrentThread();
    // The inner call finds itself on the queue's thread and runs the task directly; posting and
    // waiting would block the one thread able to run it.
    MainQueue::shared().runAndWait([&] { nestedOnQueue = MainQueue::shared().isCurrentThread(); });
  });
  EXPECT_TRUE(onQueue);
  EXPECT_TRUE(nestedOnQueue);
  EXPECT_FALSE(MainQueue::shared().isCurrentThread());
}

TEST(MainQueue, AFailingTaskReachesTheWaiterAndTheQueueGoesOn) {
  // runAndWait carries the exception back to this thread, while the one thrown by the post below
  // ends on the queue.
  EXPECT_THROW(MainQueue::shared().runAndWait([] { throw std::runtime_error("task failed"); }), std::runtime_error);
  MainQueue::shared().post([] { throw std::runtime_error("nobody waits for this"); });
  bool ran = false;
  MainQueue::shared().runAndWait([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(MainQueue, SourcesAttachedToItsContextAreDispatchedOnTheQueue) {
  std::promise<bool> fired;
  GSource* timeout = g_timeout_source_new(1);
  auto* promise = &fired;
  g_source_set_callback(
      timeout,
      [](gpointer data) -> gboolean {
        // GLib takes a plain C function, so the lambda captures nothing and the promise arrives
        // through the data pointer.
        static_cast<std::promise<bool>*>(data)->set_value(MainQueue::shared().isCurrentThread());
        // Removes the source after one firing; a second set_value on the same promise would throw.
        return G_SOURCE_REMOVE;
      },
      promise, nullptr);
  g_source_attach(timeout, MainQueue::shared().context());
  // The context holds its own reference once the source is attached, so this gives up only ours.
  g_source_unref(timeout);
  EXPECT_TRUE(fired.get_future().get());
}

// Many threads start the queue, post and wait at once. The tasks share a
// plain vector without a lock of their own: the queue runs them one at a
// time, each seeing what the one before wrote, and keeps every poster's order.
TEST(MainQueue, ManyThreadsPostingAtOnceHaveEveryTaskRunOnceInTheirOrder) {
  constexpr int kThreads = 16, kTasks = 200;
  std::vector<std::pair<int, int>> ran;  // (thread, task), touched only on the queue
  bool allOnQueue = true;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.wait();
      MainQueue& queue = MainQueue::shared();  // the first use of all races here
      for (int i = 0; i < kTasks; ++i) {
        // t and i are copied because a posted task may run after the loop has moved on.
        auto task = [&, t, i] {
          ran.emplace_back(t, i);
          allOnQueue = allOnQueue && MainQueue::shared().isCurrentThread();
        };
        // Tasks 49, 99, 149 and 199 wait, so blocking calls mix with posted ones and each thread
        // ends on a wait.
        if (i % 50 == 49) {
          queue.runAndWait(task);
        } else {
          queue.post(task);
        }
      }
    });
  }
  go.set_value();
  for (std::thread& thread : threads) thread.join();
  MainQueue::shared().runAndWait([] {});  // every task posted before it has run

  ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kTasks));
  EXPECT_TRUE(allOnQueue);
  std::vector<int> next(kThreads, 0);
  for (const auto& [t, i] : ran) {
    // Each thread's numbers must come as 0, 1, 2 and so on, whatever lies between them. With the
    // total of 3200 checked above, this rules out lost and repeated tasks.
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

}  // namespace

// The main queue: one dispatch thread, owned by the layer, that runs a GLib
// main loop. Work that the desktop expects on "the main thread" (the help
// action, GDBus signal subscriptions and their callbacks, timers) is posted to
// it. The thread starts with the first use and lives until the process exits;
// it never calls into Java unless a posted task attaches itself.
//
//   layer::desktop::MainQueue::shared().post([] { openHelp(); });   // returns at once
//   int answer = 0;
//   layer::desktop::MainQueue::shared().runAndWait([&] { answer = askTheBus(); });
//
// Tasks run one at a time in the order they were posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;

namespace layer::desktop {

class MainQueue {
 public:
  // The process-wide queue; its thread is started on the first call.
  static MainQueue& shared();

  // Queues `task` and returns without waiting for it. A task that throws is
  // ended there; the exception does not reach the poster or stop the queue.
  void post(std::function<void()> task);
  // Runs `task` on the queue and waits until it has run. Called from a task on
  // the queue itself, it runs `task` at once (waiting would deadlock).
  void runAndWait(const std::function<void()>& task);
  // True on the queue's own thread.
  bool isCurrentThread() const;
  // The GLib context the thread iterates: GSources attached to it (for
  // instance a GDBus signal subscription made while it is the thread-default
  // context, which holds inside a task) are dispatched on the queue.
  GMainContext* context() const { return context_; }

  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

 private:
  MainQueue();
  ~MainQueue() = delete;  // lives until the process exits, with its thread
  static int runNextTask(void* queue);

  GMainContext* context_;
  std::thread::id threadId_;
  // The tasks not yet run, oldest first. Each post adds one and attaches one
  // GSource that runs the oldest: the order is ours, and a task passes from
  // poster to queue under our own lock, not only inside GLib.
  std::mutex pendingMutex_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace layer::desktop

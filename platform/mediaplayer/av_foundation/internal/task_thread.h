// One thread that runs posted tasks in order. The player uses it for the state
// changes that GStreamer forbids on its streaming threads (pausing at the end
// of the stream). stop() drops what has not run yet and joins the thread;
// posting after stop() does nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace layer::mediaplayer::internal {

class TaskThread {
 public:
  TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;
  ~TaskThread() { stop(); }

  void post(std::function<void()> task);
  // Waits for a task that is running to finish; idempotent.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace layer::mediaplayer::internal

/*
 * Hands closures from posting threads to one worker through a mutex-guarded queue; a condition
 * variable wakes the worker, and a flag set under the same mutex ends its loop.
 */
#include "platform/mediaplayer/av_foundation/internal/task_thread.h"

namespace layer::mediaplayer::internal {

TaskThread::TaskThread() : thread_([this] { run(); }) {}

void TaskThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void TaskThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // Released while the task runs, so a task can itself call post() without deadlocking.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace layer::mediaplayer::internal

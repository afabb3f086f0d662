// A shared mutex whose exclusive side is never starved: once a thread waits
// for exclusive ownership, no new shared owner gets in, so it waits only for
// the shared owners already inside. (glibc's read-write lock, behind
// std::shared_mutex, lets a steady stream of readers starve a writer.) Meets
// the SharedMutex requirements, for std::unique_lock and std::shared_lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace layer::desktop::internal {

class WriterPreferringMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    ++writersWaiting_;
    changed_.wait(guard, [this] { return !writing_ && readers_ == 0; });
    --writersWaiting_;
    writing_ = true;
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      writing_ = false;
    }
    changed_.notify_all();
  }
  void lock_shared() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !writing_ && writersWaiting_ == 0; });
    ++readers_;
  }
  void unlock_shared() {
    bool last = false;
    {
      std::lock_guard guard(mutex_);
      last = --readers_ == 0;
    }
    if (last) changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t readers_ = 0;
  size_t writersWaiting_ = 0;
  bool writing_ = false;
};

}  // namespace layer::desktop::internal

#include "platform/desktop/main_queue/main_queue.h"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace layer::desktop {

MainQueue& MainQueue::shared() {
  // Never destroyed: the thread may still be running a task while static
  // destructors run at exit.
  static MainQueue* queue = new MainQueue;
  return *queue;
}

MainQueue::MainQueue() : context_(g_main_context_new()) {
  std::mutex mutex;
  std::condition_variable started;
  bool running = false;
  std::thread thread([this, &mutex, &started, &running] {
    g_main_context_push_thread_default(context_);
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    {
      // Notified under the lock: the constructor's locals (this condition
      // variable among them) end as soon as it sees `running`.
      std::lock_guard<std::mutex> lock(mutex);
      threadId_ = std::this_thread::get_id();
      running = true;
      started.notify_one();
    }
    g_main_loop_run(loop);  // never quits
  });
  std::unique_lock<std::mutex> lock(mutex);
  started.wait(lock, [&] { return running; });
  thread.detach();
}

void MainQueue::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.push_back(std::move(task));
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runNextTask, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

int MainQueue::runNextTask(void* data) {
  auto* queue = static_cast<MainQueue*>(data);
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(queue->pendingMutex_);
    if (queue->pending_.empty()) return G_SOURCE_REMOVE;  // never: one source per task
    task = std::move(queue->pending_.front());
    queue->pending_.pop_front();
  }
  try {
    task();
  } catch (...) {
    // A task's failure is its own; the queue goes on with the next one.
  }
  return G_SOURCE_REMOVE;
}

void MainQueue::runAndWait(const std::function<void()>& task) {
  if (isCurrentThread()) {
    task();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  std::exception_ptr failure;
  post([&task, &failure, done] {
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->condition.notify_one();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  done->condition.wait(lock, [&] { return done->done; });
  if (failure) std::rethrow_exception(failure);
}

bool MainQueue::isCurrentThread() const { return std::this_thread::get_id() == threadId_; }

}  // namespace layer::desktop

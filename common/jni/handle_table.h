// Native handles for Java that survive the mistakes real programs make: a call
// racing the handle's close on another thread, or a call after close. A handle
// is a number from a process-wide counter, never an address and never used
// twice, so a stale handle finds nothing instead of another object. Each call
// holds its own reference on the object for as long as it runs; close only
// drops the table's, so the object goes when the last call in flight is done.
//
//   HandleTable<Player> gPlayers;
//   jlong handle = gPlayers.add(std::move(player));
//   if (std::shared_ptr<Player> p = gPlayers.find(handle)) p->play();
//   gPlayers.remove(handle);   // the object lives on until `p` is gone
//
// Thread-safe. The lock is held only to look a handle up, never during a call.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace layer::jni {

template <typename T>
class HandleTable {
 public:
  // The new handle of `object` (never 0); 0 for a null object.
  jlong add(std::shared_ptr<T> object) {
    if (!object) return 0;
    std::lock_guard lock(mutex_);
    const jlong handle = ++lastHandle_;
    objects_.emplace(handle, std::move(object));
    return handle;
  }

  // The object behind a live handle; null for 0, a closed or an unknown handle.
  std::shared_ptr<T> find(jlong handle) const {
    if (handle == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  // Ends a handle and gives back the table's reference (null when the handle
  // was not live), so that the caller decides where the object may go.
  std::shared_ptr<T> remove(jlong handle) {
    if (handle == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<jlong, std::shared_ptr<T>> objects_;
  jlong lastHandle_ = 0;  // 2^63 handles outlast any process
};

}  // namespace layer::jni

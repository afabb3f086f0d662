// For tests of services that answer on threads or processes of their own:
// polls a condition until it holds or the time is up.
//
//   ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 1; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace layer::desktop::testing {

// True once `condition` holds; false when it still does not after `limit`.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace layer::desktop::testing

#include "platform/desktop/thread_priority/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace layer::desktop {

namespace {

constexpr int kLowestNice = 19;

// The nice value of the process's main thread when this library first asked:
// the process's normal priority.
int processNiceValue() {
  static const int nice = [] {
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? value : 0;
  }();
  return nice;
}

}  // namespace

int niceValueForPriority(double priority, int processNice) {
  const double p = std::clamp(priority, 0.0, 1.0);
  if (p >= 0.5 || processNice >= kLowestNice) return processNice;
  const double lowering = (0.5 - p) / 0.5;  // 0 at normal, 1 at the lowest
  return processNice + static_cast<int>(std::lround(lowering * (kLowestNice - processNice)));
}

bool setThreadPriority(double priority) {
  if (std::isnan(priority)) return false;
  const int nice = niceValueForPriority(priority, processNiceValue());
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, thread, nice) == 0;
}

}  // namespace layer::desktop

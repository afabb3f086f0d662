#include "platform/desktop/sharing/opener.h"

#include <errno.h>
#include <glib.h>
#include <sys/wait.h>

#include <thread>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/task/task.h"

namespace layer::desktop {

namespace {

// The opener's exit status once it has ended within the wait, or nothing.
std::optional<int> awaitEnd(pid_t child, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return 0;  // reaped elsewhere: nothing to say
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// xdg-utils' exit statuses, and the shell's for a command it could not run.
std::string failureOf(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  const int code = WEXITSTATUS(status);
  const char* meaning = code == 1   ? "a syntax error"
                        : code == 2 ? "a file that does not exist"
                        : code == 3 ? "no program to open it with"
                        : code == 4 ? "the opening failed"
                        : code == 5 ? "no permission"
                        : code == 126 || code == 127 ? "a program it runs could not be started"
                                                     : "a failure";
  return std::string(meaning) + ", exit status " + std::to_string(code);
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name) {
  std::optional<std::string> path = foundation::executableInPath(name);
  // A relative PATH entry (an empty one means "."), would make the opener
  // depend on the working directory of whoever shares.
  if (!path || path->front() != '/') return std::nullopt;
  return path;
}

void handOff(const std::string& path, const std::vector<std::string>& arguments, std::chrono::milliseconds wait) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The opener is our own child, so its exit status can be read; a failed
  // exec still comes back as an error of the spawn.
  GError* error = nullptr;
  GPid child = 0;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                    nullptr, &child, &error);
  if (!started) {
    std::string reason = "cannot start " + path + ": " + (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    throw foundation::Exception(foundation::kGenericException, reason);
  }
  const std::optional<int> status = awaitEnd(child, wait);
  if (!status) {
    // Still showing what it opened. The thread only waits for it to end, so
    // that it is never left a zombie; it touches nothing else.
    std::thread([child] {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return;
  }
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return;
  throw foundation::Exception(foundation::kGenericException,
                              path + " could not hand the text over: " + failureOf(*status));
}

}  // namespace layer::desktop

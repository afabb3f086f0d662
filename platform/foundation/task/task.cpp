/*
 * Finds a program in the folders of PATH and runs a program as a child process, waiting for its
 * exit status. The two functions share no state: the path that the search returns can be handed to
 * the run, which does no search of its own. Both report failure as an empty optional.
 */
#include "platform/foundation/task/task.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace layer::foundation {

std::optional<std::string> executableInPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view folders = path;
  for (size_t start = 0;;) {
    size_t end = folders.find(':', start);
    std::string_view folder =
        folders.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // For PATH "/bin:" and the name "ls" the candidates are "/bin/ls" and then "./ls".
    std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(name);
    struct stat info;
    // access alone would also accept a folder, where the execute permission means that it may be
    // entered.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::optional<int> runTaskAndWait(const std::string& executablePath, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers refer to the caller's strings, which outlive this call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, executablePath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  // A signal handler can interrupt the wait with EINTR; the child still has to be collected then.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  // posix_spawn reports an exec failure in the child as exit status 127.
  return WEXITSTATUS(status);
}

}  // namespace layer::foundation

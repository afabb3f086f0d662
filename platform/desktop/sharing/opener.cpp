#include "platform/desktop/sharing/opener.h"

#include <glib.h>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/task/task.h"

namespace layer::desktop {

std::optional<std::string> findExecutable(const std::string& name) {
  std::optional<std::string> path = foundation::executableInPath(name);
  // A relative PATH entry (an empty one means "."), would make the opener
  // depend on the working directory of whoever shares.
  if (!path || path->front() != '/') return std::nullopt;
  return path;
}

void spawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program from an
  // intermediate child that exits at once, so it is never left a zombie and
  // no SIGCHLD handling is needed; a failed exec still comes back as an error.
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error);
  if (!started) {
    std::string reason = "cannot start " + path + ": " + (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    throw foundation::Exception(foundation::kGenericException, reason);
  }
}

}  // namespace layer::desktop

#include "platform/desktop/sharing/opener.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

std::optional<std::string> findExecutable(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* variable = std::getenv("PATH");
  std::string_view rest = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0 && g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR)) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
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
  const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr,
                                         nullptr, &error);
  if (!started) {
    std::string reason = "cannot start " + path + ": " + (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    throw foundation::Exception(foundation::kGenericException, reason);
  }
}

}  // namespace layer::desktop

/*
 * Builds the pkexec command line and runs it, reporting only whether it succeeded.
 */
#include "platform/desktop/privileged_relaunch/privileged_relaunch.h"

#include "platform/foundation/task/task.h"

namespace layer::desktop {

std::vector<std::string> privilegedRelaunchArguments(const std::string& executablePath) {
  // The "sh" after the script fills $0, so the path arrives as $1.
  return {"pkexec", "/bin/sh", "-c", "exec \"$1\" >/dev/null 2>&1 </dev/null &", "sh", executablePath};
}

bool relaunchWithAdministratorRights(const std::string& executablePath) {
  std::optional<std::string> pkexec = foundation::executableInPath("pkexec");
  if (!pkexec) return false;
  std::optional<int> status = foundation::runTaskAndWait(*pkexec, privilegedRelaunchArguments(executablePath));
  // An empty status compares unequal to 0 and so counts as failure.
  return status == 0;
}

}  // namespace layer::desktop

#include "launcher/launch.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "launcher/java_runtime.h"
#include "launcher/launch_configuration.h"
#include "platform/desktop/privileged_relaunch/privileged_relaunch.h"

namespace launcher {

using layer::foundation::Bundle;

namespace {

// Holds the id of a launcher process that has handed itself to the runtime.
// The runtime's launcher library may execute the launcher again in the same
// process (it does so to set LD_LIBRARY_PATH for the virtual machine); that
// run finds its own id here and does not ask for administrator rights a second
// time, after the user has answered once. A launcher that the Java program
// starts is another process, with another id, and asks as usual.
constexpr const char* kRuntimeHandOverVariable = "LAUNCHER_RUNTIME_PID";

bool isRunAgainByTheRuntime() {
  const char* value = getenv(kRuntimeHandOverVariable);
  return value && std::to_string(getpid()) == value;
}

// Starts the launcher again with administrator rights when Info.plist asks for
// it (JVMRunPrivileged present, whatever its value) and this process does not
// have them. True when the new process was started; a failure is ignored.
bool relaunchedWithAdministratorRights(const Bundle& bundle, const char* commandName) {
  if (!bundle.objectForInfoDictionaryKey("JVMRunPrivileged") || getuid() == 0 || isRunAgainByTheRuntime()) return false;
  // The working directory has changed by now, so a relative start path would
  // name another file (or, found through root's PATH, another program): the
  // executable's own path is used then.
  std::string executable = commandName && commandName[0] == '/' ? commandName : bundle.executablePath();
  return layer::desktop::relaunchWithAdministratorRights(executable);
}

}  // namespace

int launch(const char* commandName) {
  const Bundle& bundle = Bundle::mainBundle();
  changeWorkingDirectory(bundle);
  if (relaunchedWithAdministratorRights(bundle, commandName)) return 0;
  JavaRuntime runtime = JavaRuntime::load(bundle);
  LaunchConfiguration configuration =
      readLaunchConfiguration(bundle, layer::foundation::UserDefaults::standardUserDefaults());
  ArgumentVector arguments(commandName, configuration);
  setenv(kRuntimeHandOverVariable, std::to_string(getpid()).c_str(), 1);
  return runtime.launch(arguments);
}

}  // namespace launcher

// The application bundle's executable: starts the Java program that the
// bundle describes and shows why when it cannot. Exit status 0 once the Java
// runtime has run (whatever it returned) or the launcher has started itself
// again with administrator rights; 1 after a launch failure.

#include <exception>

#include "launcher/launch.h"
#include "platform/desktop/alert/alert.h"
#include "platform/foundation/bundle/bundle.h"
#include "platform/foundation/exception/exception.h"

namespace {

int showFailure(const std::string& reason) {
  layer::desktop::Alert alert;
  alert.setAlertStyle(layer::desktop::NSAlertStyle::critical);
  alert.setMessageText(reason);
  alert.runModal();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // A process started with an empty argument vector has no start path; the
    // executable's own path stands in for it.
    const char* commandName = argc > 0 && argv[0] ? argv[0] : nullptr;
    std::string executable;
    if (!commandName) {
      executable = layer::foundation::Bundle::mainBundle().executablePath();
      commandName = executable.c_str();
    }
    launcher::launch(commandName);
    return 0;
  } catch (const layer::foundation::Exception& e) {
    return showFailure(e.reason());
  } catch (const std::exception& e) {
    // Not a platform exception, yet still a failed launch: report it the same way rather than abort.
    return showFailure(e.what());
  }
}

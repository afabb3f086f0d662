#include "platform/desktop/alert/alert.h"

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/alert/terminal_text.h"
#include "platform/foundation/task/task.h"

namespace layer::desktop {

namespace {

bool hasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

const char* zenityKind(NSAlertStyle style) {
  switch (style) {
    case NSAlertStyle::critical:
      return "--error";
    case NSAlertStyle::informational:
      return "--info";
    case NSAlertStyle::warning:
      break;
  }
  return "--warning";
}

const char* kdialogKind(NSAlertStyle style) {
  switch (style) {
    case NSAlertStyle::critical:
      return "--error";
    case NSAlertStyle::informational:
      return "--msgbox";
    case NSAlertStyle::warning:
      break;
  }
  return "--sorry";
}

}  // namespace

std::string Alert::text() const {
  return informativeText_.empty() ? messageText_ : messageText_ + "\n\n" + informativeText_;
}

std::optional<std::vector<std::string>> Alert::dialogCommand() const {
  if (!hasDisplay()) return std::nullopt;
  if (auto zenity = foundation::executableInPath("zenity")) {
    // One argument "--text=..." so that a text starting with "-" is never read as an option.
    return std::vector<std::string>{*zenity, "zenity", zenityKind(style_), "--no-markup", "--text=" + text()};
  }
  if (auto kdialog = foundation::executableInPath("kdialog")) {
    return std::vector<std::string>{*kdialog, "kdialog", kdialogKind(style_), text()};
  }
  return std::nullopt;
}

void Alert::runModal() const {
  // The text may come from a file (a bundle's strings): the terminal gets it with its controls escaped.
  std::fprintf(stderr, "%s\n", escapingTerminalControls(text()).c_str());
  std::fflush(stderr);
  if (auto command = dialogCommand()) {
    std::string program = command->front();
    command->erase(command->begin());
    foundation::runTaskAndWait(program, *command);  // how the user closed it does not matter
  }
}

}  // namespace layer::desktop

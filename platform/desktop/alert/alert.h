// A modal alert for the user. The message always goes to standard error, its
// terminal controls escaped (terminal_text.h); when
// a display is there (DISPLAY or WAYLAND_DISPLAY set) and a dialog tool is on
// the PATH (zenity, else kdialog), it is also shown in a dialog of the alert's
// style, and runModal() returns when the user has dismissed it. The dialog
// tool is started with an argument vector, never through a shell, and the text
// is passed as plain text (no markup).
//
//   Alert alert;
//   alert.setAlertStyle(NSAlertStyle::critical);
//   alert.setMessageText(exception.reason());
//   alert.runModal();
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace layer::desktop {

enum class NSAlertStyle { warning = 0, informational = 1, critical = 2 };

class Alert {
 public:
  void setAlertStyle(NSAlertStyle style) { style_ = style; }
  void setMessageText(std::string text) { messageText_ = std::move(text); }
  void setInformativeText(std::string text) { informativeText_ = std::move(text); }

  NSAlertStyle alertStyle() const { return style_; }
  const std::string& messageText() const { return messageText_; }
  const std::string& informativeText() const { return informativeText_; }

  // Reports the alert and, when a dialog can be shown, waits for the user.
  void runModal() const;

  // The dialog command runModal() would start (program path first, then the
  // whole argument vector), or nullopt when there is no display or no tool.
  std::optional<std::vector<std::string>> dialogCommand() const;

 private:
  std::string text() const;

  NSAlertStyle style_ = NSAlertStyle::warning;
  std::string messageText_;
  std::string informativeText_;
};

}  // namespace layer::desktop

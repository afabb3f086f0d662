/*
 * Runs alerts against small shell scripts that take the place of the dialog tools and write the
 * arguments they were given to a file, which the tests read back. What an alert does depends on
 * the process environment, so the fixture controls PATH and the display variables, and each test
 * sets them before it shows an alert or asks for its command.
 */
#include "platform/desktop/alert/alert.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/testing/temporary_directory.h"

using layer::desktop::Alert;
using layer::desktop::NSAlertStyle;

namespace {

// Stand-in dialog tools that record their argument vector as NUL-separated fields.
class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = getenv("PATH");
    // Each tool has a folder of its own, so that usePath() can offer one without the other.
    for (const char* tool : {"zenity", "kdialog"}) {
      auto script = folder_.write(std::string(tool) + "/" + tool,
                                  "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$ALERT_RECORD\"\n");
      chmod(script.c_str(), 0755);
    }
    setenv("ALERT_RECORD", record_.c_str(), 1);
    // A display of the session running the tests must not decide their outcome.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // Each tool goes in front of those before it: {"zenity", "kdialog"} puts kdialog's folder first.
  // That zenity is still chosen shows that the preference does not come from the order of PATH.
  void usePath(std::initializer_list<const char*> tools) {
    std::string path = "/usr/bin:/bin";
    for (const char* tool : tools) path = (folder_.path() / tool).string() + ":" + path;
    setenv("PATH", path.c_str(), 1);
  }
  // A missing record file gives no fields, which is how a test sees that no dialog was started.
  std::vector<std::string> recorded() {
    std::ifstream in(record_, std::ios::binary);
    std::vector<std::string> fields;
    for (std::string field; std::getline(in, field, '\0');) fields.push_back(field);
    return fields;
  }

  // Declared before record_, whose initializer uses its path.
  layer::testing::TemporaryDirectory folder_{"alert"};
  std::string record_ = (folder_.path() / "record").string();
  std::string savedPath_;
};

TEST_F(AlertTest, MessageGoesToStandardErrorAndADialogWhenADisplayIsThere) {
  // The leading dash, the markup and the shell characters would each change the recorded argument
  // if something interpreted them.
  const std::string message = "-Bad <b>runtime</b> & \"$(id)\"";
  struct Case {
    const char* what;
    const char* display;
    const char* wayland;
    std::initializer_list<const char*> tools;
    std::vector<std::string> expected;  // recorded argument vector; empty: no dialog
  } cases[] = {
      {"no display", nullptr, nullptr, {"zenity", "kdialog"}, {}},
      {"X11 with zenity",
       ":0",
       nullptr,
       {"zenity", "kdialog"},
       {"zenity", "--error", "--no-markup", "--text=" + message}},
      {"Wayland with kdialog only", nullptr, "wayland-0", {"kdialog"}, {"kdialog", "--error", message}},
      {"display without a tool", ":0", nullptr, {}, {}},
      {"empty display variable", "", nullptr, {"zenity"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise a case without a dialog would read the record of the case before it.
    std::filesystem::remove(record_);
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    usePath(c.tools);
    Alert alert;
    alert.setAlertStyle(NSAlertStyle::critical);
    alert.setMessageText(message);
    ::testing::internal::CaptureStderr();
    alert.runModal();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message + "\n");
    std::vector<std::string> got = recorded();
    // The system starts a script by its path, so $0 holds the temporary folder too; only the file
    // name is compared.
    if (!got.empty()) got[0] = std::filesystem::path(got[0]).filename().string();
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(AlertTest, StyleChoosesTheDialogKind) {
  setenv("DISPLAY", ":0", 1);
  usePath({"zenity"});
  Alert alert;
  alert.setMessageText("m");
  alert.setAlertStyle(NSAlertStyle::informational);
  // Element 0 is the program's path and element 1 its argv[0], so the kind is element 2.
  EXPECT_EQ(alert.dialogCommand()->at(2), "--info");
  alert.setAlertStyle(NSAlertStyle::warning);
  EXPECT_EQ(alert.dialogCommand()->at(2), "--warning");
  // With zenity's folder gone from PATH the same warning falls through to kdialog.
  usePath({"kdialog"});
  EXPECT_EQ(alert.dialogCommand()->at(2), "--sorry");
}

}  // namespace

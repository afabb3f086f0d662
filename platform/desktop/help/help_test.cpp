/*
 * Checks the help lookup and the help action against a bundle written into a temporary folder. The
 * fixture sets a German locale and writes the Info.plist; the first test runs a table of folder
 * layouts through helpBookPath. The second replaces the desktop's settings with private XDG
 * folders whose web page handler is a shell script, holds the main queue, calls showHelp and then
 * waits for the script's record.
 */
#include "platform/desktop/help/help.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/desktop/main_queue/main_queue.h"
#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/foundation/testing/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using layer::foundation::Bundle;

std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LC_ALL and LC_MESSAGES take precedence over LANG in POSIX locale lookup, so they are removed
    // for the German setting to count.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
    setenv("LANG", "de_DE.UTF-8", 1);
  }
  Bundle bundleWith(const std::string& infoEntries) {
    temporary_.write("My App.app/Contents/Info.plist", infoPlist(infoEntries));
    return Bundle(app_.string());
  }
  layer::testing::TemporaryDirectory temporary_{"help test"};
  // Members are initialised in declaration order: app_ needs temporary_, and resources_ needs
  // app_.
  fs::path app_ = temporary_.path() / "My App.app";
  fs::path resources_ = app_ / "Contents/Resources";
};

TEST_F(HelpTest, TheHelpBookFolderIsFoundInTheResources) {
  const std::string named = "<key>CFBundleHelpBookFolder</key><string>Help Book</string>";
  // The rows for a missing key, an integer and a nested path do create a folder that a laxer
  // lookup would find, so only the check on the key's value can make them come out empty.
  struct Case {
    const char* name;
    std::string info;
    std::vector<std::string> files;  // below Contents/Resources
    std::optional<std::string> expected;
  } cases[] = {
      {"index page", named, {"Help Book/index.html"}, "Help Book/index.html"},
      {"older index name", named, {"Help Book/index.htm"}, "Help Book/index.htm"},
      {"no index: the folder", named, {"Help Book/page.html"}, "Help Book"},
      {"the user's language first",
       named,
       {"Help Book/index.html", "de.lproj/Help Book/index.html"},
       "de.lproj/Help Book/index.html"},
      {"English when the user's language has none",
       named,
       {"en.lproj/Help Book/index.html"},
       "en.lproj/Help Book/index.html"},
      {"folder missing", named, {"Other/index.html"}, std::nullopt},
      {"no key", "", {"Help Book/index.html"}, std::nullopt},
      {"not a string", "<key>CFBundleHelpBookFolder</key><integer>3</integer>", {"3/index.html"}, std::nullopt},
      {"a path out of the resources", "<key>CFBundleHelpBookFolder</key><string>../..</string>", {}, std::nullopt},
      {"a nested path", "<key>CFBundleHelpBookFolder</key><string>a/b</string>", {"a/b/index.html"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the files of the one before; a leftover "Help Book/index.html" would
    // be found by the "folder missing" row.
    fs::remove_all(app_);
    Bundle bundle = bundleWith(c.info);
    for (const std::string& file : c.files)
      temporary_.write(fs::path("My App.app/Contents/Resources") / file, "<html/>");
    std::optional<std::string> expected;
    // Rows are relative to the resources: "Help Book" becomes the full path ending in
    // Contents/Resources/Help Book. A row with nullopt leaves this empty.
    if (c.expected) expected = (resources_ / *c.expected).string();
    EXPECT_EQ(layer::desktop::helpBookPath(bundle), expected);
  }
  fs::remove_all(app_);
  // A plist that cannot be parsed has to come out as no help, not as an exception.
  temporary_.write("My App.app/Contents/Info.plist", "not a property list");
  EXPECT_EQ(layer::desktop::helpBookPath(Bundle(app_.string())), std::nullopt);
}

// The help opens with the desktop's default handler for web pages, here a
// stand-in in a private set of XDG folders that records what it was given.
TEST_F(HelpTest, ShowHelpReturnsAtOnceAndTheQueueOpensTheBookWithTheDefaultHandler) {
  const fs::path desktop = temporary_.path() / "desktop";
  setenv("XDG_DATA_HOME", (desktop / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (desktop / "system").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus", 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  const fs::path record = desktop / "opened";
  // The script writes under a .tmp name and renames it, so the loop below, which tests only for
  // existence, cannot pick up a half-written record.
  const fs::path viewer =
      temporary_.write("desktop/viewer", "#!/bin/sh\nprintf '%s' \"$1\" >\"" + record.string() + ".tmp\" && mv \"" +
                                             record.string() + ".tmp\" \"" + record.string() + "\"\n");
  fs::permissions(viewer, fs::perms::owner_all);
  temporary_.write("desktop/data/applications/viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=text/html;\nExec=\"" + viewer.string() +
                       "\""
                       " %u\n");
  // The glob gives index.html the type text/html, which mimeapps.list in turn assigns to
  // viewer.desktop.
  temporary_.write("desktop/data/mime/globs2", "# Glob file\n50:text/html:*.html\n");
  temporary_.write("desktop/config/mimeapps.list", "[Default Applications]\ntext/html=viewer.desktop\n");

  Bundle bundle = bundleWith("<key>CFBundleHelpBookFolder</key><string>Help</string>");
  temporary_.write("My App.app/Contents/Resources/Help/index.html", "<html/>");

  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  layer::desktop::MainQueue::shared().post([open] { open.wait(); });  // the queue is busy
  layer::desktop::showHelp(bundle);  // returns while the queue cannot run the action yet
  // Does not race with the viewer: the gate still holds the queue, so the posted action cannot
  // have begun.
  EXPECT_FALSE(fs::exists(record));
  gate.set_value();

  // The viewer is a separate process, so its record is polled for, up to 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(record)) << "the help viewer was not started";
  std::ifstream in(record);
  std::stringstream opened;
  opened << in.rdbuf();
  // GIO hands a local file to a handler as its path.
  const std::string index = (resources_ / "Help/index.html").string();
  EXPECT_TRUE(opened.str() == index || opened.str() == layer::foundation::fileURLText(index)) << opened.str();
}

}  // namespace

/*
 * Checks how the home and the standard folders follow from environment variables and the
 * user-dirs.dirs file. A fixture gives each test a fresh temporary home, and the tests then set
 * the variables or write the files that matter to them. The environment belongs to the whole
 * process, so a test relies on SetUp for its starting point.
 */
#include "platform/foundation/standard_paths/standard_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/foundation/testing/temporary_directory.h"

using namespace layer::foundation;

namespace {

class StandardPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Variables set on the machine that runs the tests would otherwise win over the defaults under
    // the temporary home.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) unsetenv(variable);
    setenv("HOME", home_.c_str(), 1);
  }
  // The size check does not end the test, so an empty list becomes an empty string instead of
  // being indexed.
  std::string first(NSSearchPathDirectory directory, bool expandTilde = true) {
    auto paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, expandTilde);
    EXPECT_EQ(paths.size(), 1u);
    return paths.empty() ? std::string() : paths[0];
  }
  // Must stay above home_: members are initialised in the order of declaration, and home_ reads
  // the path.
  layer::testing::TemporaryDirectory temporary_{"home \xC3\xA9"};
  std::string home_ = temporary_.path().string();
};

TEST_F(StandardPathsTest, DefaultsLieInTheHome) {
  setenv("HOME", (home_ + "//").c_str(), 1);
  EXPECT_EQ(NSHomeDirectory(), home_);
  EXPECT_EQ(first(NSLibraryDirectory), home_ + "/.local/share");
  EXPECT_EQ(first(NSApplicationSupportDirectory), home_ + "/.local/share");
  EXPECT_EQ(first(NSCachesDirectory), home_ + "/.cache");
  EXPECT_EQ(first(NSDocumentDirectory), home_ + "/Documents");
  EXPECT_EQ(first(NSCachesDirectory, false), "~/.cache");
}

TEST_F(StandardPathsTest, XdgVariablesWinWhenAbsolute) {
  setenv("XDG_DATA_HOME", "/data/home/", 1);
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(first(NSLibraryDirectory), "/data/home");
  EXPECT_EQ(first(NSApplicationSupportDirectory), "/data/home");
  EXPECT_EQ(first(NSCachesDirectory), home_ + "/.cache");
  setenv("XDG_CACHE_HOME", "", 1);
  EXPECT_EQ(first(NSCachesDirectory), home_ + "/.cache");
}

TEST_F(StandardPathsTest, DocumentsComeFromTheUserDirsFile) {
  // The escapes case holds blanks around the name and "=", escaped quotes and a final "/", and
  // must come out as /srv/my "docs".
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  } cases[] = {
      {"relative to home", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home_ + "/Dokumente"},
      {"absolute with escapes", "  XDG_DOCUMENTS_DIR = \"/srv/my \\\"docs\\\"/\"\n", "/srv/my \"docs\""},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home_},
      {"relative value ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", home_ + "/Documents"},
      {"unterminated value ignored", "XDG_DOCUMENTS_DIR=\"$HOME/docs\n", home_ + "/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temporary_.write(".config/user-dirs.dirs", c.file);
    EXPECT_EQ(first(NSDocumentDirectory), c.expected);
  }
  setenv("XDG_CONFIG_HOME", (home_ + "/elsewhere").c_str(), 1);
  // The .config file of the last case still exists, so "Other" shows which of the two files was
  // read.
  temporary_.write("elsewhere/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n");
  EXPECT_EQ(first(NSDocumentDirectory), home_ + "/Other");
}

TEST_F(StandardPathsTest, OnlyTheUserDomainHasFolders) {
  // 8 does not contain the bit of NSUserDomainMask, which is 1.
  EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, 8, true).empty());
  EXPECT_TRUE(
      NSSearchPathForDirectoriesInDomains(static_cast<NSSearchPathDirectory>(99), NSUserDomainMask, true).empty());
}

TEST_F(StandardPathsTest, HomeFallsBackToThePasswordDatabase) {
  // The fallback's answer differs between machines, so only its form is checked.
  setenv("HOME", "not/absolute", 1);
  std::string home = NSHomeDirectory();
  EXPECT_FALSE(home.empty());
  EXPECT_EQ(home[0], '/');
}

}  // namespace

/*
 * Runs the relaunch against a shell script that takes pkexec's place on the PATH, so nobody is
 * asked to authenticate. The script saves its arguments and runs them, and the program started
 * that way leaves a marker file; environment variables tell both where to write. The tests compare
 * the two records for awkward folder names, then check that a refusal and a missing pkexec both
 * give false.
 */
#include "platform/desktop/privileged_relaunch/privileged_relaunch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/foundation/testing/temporary_directory.h"

namespace fs = std::filesystem;
using layer::desktop::relaunchWithAdministratorRights;

namespace {

// Splits at NUL, the one byte an argument cannot contain, so spaces and quotes in a field survive.
// The NUL after the last field adds no empty one.
std::vector<std::string> readFields(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> fields;
  for (std::string field; std::getline(in, field, '\0');) fields.push_back(field);
  return fields;
}

// Polls for up to 5 seconds (200 times 25 ms), since the program runs in the background and may
// finish after the relaunch call returns.
bool waitFor(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return fs::exists(file);
}

// A stand-in pkexec on the PATH records its arguments and then runs them, as
// the real one does once the user has authenticated; its exit status is set by
// PKEXEC_STATUS.
class PrivilegedRelaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = getenv("PATH");
    auto pkexec = folder_.write("bin/pkexec",
                                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$PKEXEC_RECORD\"\n"
                                "[ \"${PKEXEC_STATUS:-0}\" = 0 ] || exit \"$PKEXEC_STATUS\"\nexec \"$@\"\n");
    chmod(pkexec.c_str(), 0755);
    // The script's folder comes first to win over an installed pkexec; the system folders stay for
    // the mv that the program calls.
    setenv("PATH", ((folder_.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("PKEXEC_RECORD", (folder_.path() / "record").c_str(), 1);
    setenv("RELAUNCH_MARKER", (folder_.path() / "ran").c_str(), 1);
    // The script reads an unset status as 0; this also clears the 126 that the refusal test sets.
    unsetenv("PKEXEC_STATUS");
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // An executable under a folder with a hostile name; it records how it was started.
  fs::path makeProgram(const std::string& folderName) {
    auto program = folder_.write(folderName + "/launcher",
                                 "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$#\" > \"$RELAUNCH_MARKER.tmp\"\n"
                                 "mv \"$RELAUNCH_MARKER.tmp\" \"$RELAUNCH_MARKER\"\n");
    chmod(program.c_str(), 0755);
    return program;
  }

  layer::testing::TemporaryDirectory folder_{"relaunch"};
  std::string savedPath_;
};

TEST_F(PrivilegedRelaunchTest, PathIsPassedAsAnArgumentAndNeverInterpreted) {
  // Two of the names below would create this file if a shell expanded them. The slashes in its
  // path turn those names into nested folders.
  const std::string pwned = (folder_.path() / "pwned").string();
  for (const std::string& name : {std::string("My App"), std::string("it's \"quoted\""), "$(touch " + pwned + ")",
                                  "`touch " + pwned + "`", std::string("semi;colon & pipe | \xC3\xA9")}) {
    SCOPED_TRACE(name);
    // Without this, waitFor would accept the marker of the previous round.
    fs::remove(folder_.path() / "ran");
    fs::path program = makeProgram(name);
    ASSERT_TRUE(relaunchWithAdministratorRights(program.string()));
    EXPECT_EQ(readFields(folder_.path() / "record"),
              (std::vector<std::string>{"/bin/sh", "-c", "exec \"$1\" >/dev/null 2>&1 </dev/null &", "sh",
                                        program.string()}));
    ASSERT_TRUE(waitFor(folder_.path() / "ran"));
    // The "0" is the program's argument count: the path was not split into further words.
    EXPECT_EQ(readFields(folder_.path() / "ran"), (std::vector<std::string>{program.string(), "0"}));
    EXPECT_FALSE(fs::exists(pwned));
  }
}

TEST_F(PrivilegedRelaunchTest, RefusalOrMissingPkexecIsAFailure) {
  fs::path program = makeProgram("app");
  setenv("PKEXEC_STATUS", "126", 1);  // the user dismissed the authentication
  EXPECT_FALSE(relaunchWithAdministratorRights(program.string()));
  // PKEXEC_STATUS is still 126, but the script can no longer be found, so this call fails at the
  // lookup.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(relaunchWithAdministratorRights(program.string()));
}

}  // namespace

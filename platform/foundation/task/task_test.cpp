#include "platform/foundation/task/task.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/foundation/testing/temporary_directory.h"

using namespace layer::foundation;

namespace {

TEST(TaskTest, FindsExecutablesOnThePath) {
  layer::testing::TemporaryDirectory folder("task path");
  auto first = folder.write("one/tool", "#!/bin/sh\n");
  auto second = folder.write("two/tool", "#!/bin/sh\n");
  folder.write("one/plain", "not executable");
  chmod(first.c_str(), 0755);
  chmod(second.c_str(), 0755);
  std::string saved = getenv("PATH");
  setenv("PATH",
         ((folder.path() / "missing").string() + ":" + (folder.path() / "one").string() + ":" +
          (folder.path() / "two").string())
             .c_str(),
         1);
  EXPECT_EQ(executableInPath("tool"), first.string());
  EXPECT_FALSE(executableInPath("plain"));
  EXPECT_FALSE(executableInPath("absent"));
  EXPECT_FALSE(executableInPath("one/tool"));
  setenv("PATH", saved.c_str(), 1);
}

TEST(TaskTest, RunsWithTheArgumentsAsGivenAndReportsTheStatus) {
  layer::testing::TemporaryDirectory folder;
  std::string out = (folder.path() / "out").string();
  std::string tricky = "a b \"c\" $(touch " + (folder.path() / "pwned").string() + ") `id` ;|&";
  EXPECT_EQ(runTaskAndWait("/bin/sh", {"sh", "-c", "printf '%s' \"$1\" > \"$2\"; exit 3", "sh", tricky, out}), 3);
  std::ifstream in(out);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, tricky);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST(TaskTest, FailuresToStartOrSignalsGiveNoStatus) {
  std::optional<int> missing = runTaskAndWait("/nonexistent/program", {"program"});
  EXPECT_TRUE(!missing || *missing == 127);
  EXPECT_FALSE(runTaskAndWait("/bin/sh", {"sh", "-c", "kill -TERM $$"}));
}

}  // namespace

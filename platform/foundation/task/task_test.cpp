/*
 * Exercises the PATH search and the running of child processes with real files and /bin/sh. The
 * search test points PATH at folders of its own and puts the old value back at its end. The run
 * tests use small shell scripts whose exit status or output shows what the child received.
 */
#include "platform/foundation/task/task.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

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
  // Copied, because the setenv below may invalidate the pointer that getenv returns.
  std::string saved = getenv("PATH");
  setenv("PATH",
         ((folder.path() / "missing").string() + ":" + (folder.path() / "one").string() + ":" +
          (folder.path() / "two").string())
             .c_str(),
         1);
  // The missing folder is passed over, and "one" wins over "two" by its place in PATH.
  EXPECT_EQ(executableInPath("tool"), first.string());
  EXPECT_FALSE(executableInPath("plain"));
  EXPECT_FALSE(executableInPath("absent"));
  EXPECT_FALSE(executableInPath("one/tool"));
  setenv("PATH", saved.c_str(), 1);
}

TEST(TaskTest, RunsWithTheArgumentsAsGivenAndReportsTheStatus) {
  layer::testing::TemporaryDirectory folder;
  std::string out = (folder.path() / "out").string();
  // A shell that interpreted this text would run touch and create "pwned".
  std::string tricky = "a b \"c\" $(touch " + (folder.path() / "pwned").string() + ") `id` ;|&";
  // The second "sh" becomes the script's $0, which makes the tricky text $1 and the output file
  // $2.
  EXPECT_EQ(runTaskAndWait("/bin/sh", {"sh", "-c", "printf '%s' \"$1\" > \"$2\"; exit 3", "sh", tricky, out}), 3);
  std::ifstream in(out);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, tricky);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST(TaskTest, FailuresToStartOrSignalsGiveNoStatus) {
  std::optional<int> missing = runTaskAndWait("/nonexistent/program", {"program"});
  // Depending on the C library, a failed exec shows as an error of posix_spawn or as the child's
  // status 127.
  EXPECT_TRUE(!missing || *missing == 127);
  EXPECT_FALSE(runTaskAndWait("/bin/sh", {"sh", "-c", "kill -TERM $$"}));
}

// Programs started and waited for from many threads at once: each thread
// gets its own child's status, never another's.
TEST(TaskTest, ManyThreadsRunProgramsAtOnce) {
  constexpr int kThreads = 16;
  std::vector<std::vector<int>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. Each thread appends only to its
    // own got[t], so no lock is needed.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // The statuses run from 0 to 79 and are all different, so a mix-up between threads would
        // show.
        std::optional<int> status = runTaskAndWait("/bin/sh", {"sh", "-c", "exit " + std::to_string(t * 5 + round)});
        got[t].push_back(status.value_or(-1));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(got[t], (std::vector<int>{t * 5, t * 5 + 1, t * 5 + 2, t * 5 + 3, t * 5 + 4})) << "thread " << t;
}

}  // namespace

/*
 * The tests run the sharing services against shell scripts that stand in for xdg-email and
 * xdg-open. A service finds the script through PATH and handOff starts it; the script writes its
 * argument vector to records/call, which recordedCall reads back. PATH, the working directory and
 * the child processes belong to the whole process, so these tests cannot run side by side in one
 * process, and a child left by other code would upset the waitpid checks.
 */
#include "platform/desktop/sharing/sharing_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop/sharing/opener.h"
#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of stand-in openers that record their argument vectors, put
// alone on PATH for the test.
class StandInOpeners : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer that it can change.
    std::string pattern = (fs::temp_directory_path() / "openers.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "records");
    savedPath_ = std::getenv("PATH") ?: "";
    // The relative entry comes first but leads to no folder, so the search goes on to bin. With no
    // system folder on PATH, the scripts must call mv and sleep by their full paths.
    setenv("PATH", ("relative/bin:" + (root_ / "bin").string()).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(root_);
  }

  // A stand-in that records its call, then runs `then` (its exit, say).
  void install(const std::string& name, const std::string& firstLine = "#!/bin/sh", const std::string& then = "") {
    const fs::path script = root_ / "bin" / name;
    // printf repeats its format for each argument and ends each with a NUL, so spaces and line
    // ends inside an argument survive. The record is written as .partial and then renamed, so once
    // "call" exists it is complete. The temporary stream closes at the end of this statement,
    // before the script can be run. Installing a name again overwrites its script.
    std::ofstream(script) << firstLine << "\n"
                          << "printf '%s\\0' \"$0\" \"$@\" > \"" << (root_ / "records" / ".partial").string() << "\"\n"
                          << "/bin/mv \"" << (root_ / "records" / ".partial").string() << "\" \""
                          << (root_ / "records" / "call").string() << "\"\n"
                          << then << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // The argument vector of the one recorded call, once it is there.
  std::vector<std::string> recordedCall() {
    const fs::path call = root_ / "records" / "call";
    // Waits 10 seconds at most (1000 times 10 ms). If no record appears, the stream does not open
    // and the result is empty, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 1000 && !fs::exists(call); ++i) std::this_thread::sleep_for(10ms);
    std::ifstream in(call, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
  }

  fs::path root_;
  std::string savedPath_;
};

using foundation::percentEncode;

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(percentEncode("Az09-._~"), "Az09-._~");
  EXPECT_EQ(percentEncode("a b&c?d=e%f\"g'h\ni$(j)/#+"), "a%20b%26c%3Fd%3De%25f%22g%27h%0Ai%24%28j%29%2F%23%2B");
  // Encoding goes byte by byte over the UTF-8: the two bytes C3 A9 become %C3%A9.
  EXPECT_EQ(percentEncode("caf\xC3\xA9 \xF0\x9F\x8E\xB5"), "caf%C3%A9%20%F0%9F%8E%B5");
  // The explicit length is needed: taken as a C string, the literal would be empty.
  EXPECT_EQ(percentEncode(std::string_view("\0", 1)), "%00");
}

TEST(SharingService, KnowsThePlatformsThreeNames) {
  for (const char* name :
       {NSSharingServiceNamePostOnTwitter, NSSharingServiceNamePostOnFacebook, NSSharingServiceNameComposeEmail}) {
    auto service = SharingService::sharingServiceNamed(name);
    ASSERT_NE(service, nullptr) << name;
    EXPECT_EQ(service->name(), name);
  }
  EXPECT_EQ(SharingService::sharingServiceNamed(""), nullptr);
  EXPECT_EQ(SharingService::sharingServiceNamed("PostOnSomethingElse"), nullptr);
}

TEST(SharingService, AListNeedsAText) {
  EXPECT_EQ(arrayWithObject(u"x"), (SharingItems{u"x"}));
  try {
    arrayWithObject(std::nullopt);
    // Without this, a call that returned normally would let the test pass.
    FAIL() << "no exception";
  } catch (const foundation::Exception& e) {
    EXPECT_EQ(e.name(), foundation::kInvalidArgumentException);
  }
}

TEST_F(StandInOpeners, AServiceIsConfiguredWhenItsOpenerIsInstalled) {
  auto mail = SharingService::sharingServiceNamed(NSSharingServiceNameComposeEmail);
  auto post = SharingService::sharingServiceNamed(NSSharingServiceNamePostOnTwitter);
  const SharingItems text{u"hello"};
  EXPECT_FALSE(mail->canPerformWithItems(nullptr));
  EXPECT_FALSE(mail->canPerformWithItems(&text));
  // performWithItems looks for the opener itself and does not depend on an earlier
  // canPerformWithItems.
  EXPECT_THROW(mail->performWithItems(text), foundation::Exception);

  // The opener is looked up at every call, so the existing mail object becomes configured without
  // being created anew.
  install("xdg-email");
  EXPECT_TRUE(mail->canPerformWithItems(nullptr));
  EXPECT_TRUE(mail->canPerformWithItems(&text));
  const SharingItems none;
  EXPECT_FALSE(mail->canPerformWithItems(&none));
  // Built with its length, as a string made from the pointer alone would stop after the "a".
  const SharingItems withNul{std::u16string(u"a\0b", 3)};
  EXPECT_FALSE(mail->canPerformWithItems(&withNul));
  EXPECT_FALSE(post->canPerformWithItems(nullptr));  // xdg-open is still missing

  // Not executable, or found only through a relative PATH entry: not installed.
  install("xdg-open");
  fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(post->canPerformWithItems(nullptr));
  // Joined to the bin entry, this name would reach the installed script, so a name with a slash
  // must not be completed from PATH.
  EXPECT_FALSE(findExecutable("../bin/xdg-email").has_value());
  const fs::path saved = fs::current_path();
  // The empty entry at the start of PATH means the working directory, which now holds a working
  // xdg-email. Only the refusal of paths that are not absolute keeps it from being found. The
  // working directory is put back before TearDown deletes the folder; TearDown restores PATH.
  fs::current_path(root_ / "bin");
  setenv("PATH", ":/nonexistent", 1);
  EXPECT_FALSE(mail->canPerformWithItems(nullptr));
  fs::current_path(saved);
}

TEST_F(StandInOpeners, MailGetsTheTextAsOneArgument) {
  install("xdg-email");
  // A shell that saw this text would split it, expand $(...) and the backquotes, or stop at a
  // quote. It has to come back unchanged as the single argument after --body.
  const std::u16string text = u"a & b ? c = d % e \" f ' g\nh $(touch /tmp/x) `id` caf\u00e9 \U0001F3B5";
  SharingService::sharingServiceNamed(NSSharingServiceNameComposeEmail)->performWithItems({text});
  const std::string path = (root_ / "bin" / "xdg-email").string();
  EXPECT_EQ(recordedCall(), (std::vector<std::string>{
                                path, "--utf8", "--body",
                                "a & b ? c = d % e \" f ' g\nh $(touch /tmp/x) `id` caf\xC3\xA9 \xF0\x9F\x8E\xB5"}));
  // The opener has ended and was reaped: nothing is left to reap.
  int status = 0;
  // -1 with ECHILD means that the process has no child at all. An opener still running would give
  // 0, and a zombie its process id.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StandInOpeners, PostsOpenTheShareAddressWithTheTextEncoded) {
  install("xdg-open");
  struct Case {
    const char* service;
    const char* address;
  } cases[] = {
      {NSSharingServiceNamePostOnTwitter, "https://twitter.com/intent/tweet?text="},
      {NSSharingServiceNamePostOnFacebook, "https://www.facebook.com/sharer/sharer.php?quote="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    // Both rounds run the same script, so the first record would otherwise pass for the second.
    // Removing a file that is not there, as in the first round, is no error.
    fs::remove(root_ / "records" / "call");
    SharingService::sharingServiceNamed(c.service)->performWithItems({u"Now playing: A&B \u2014 100%"});
    EXPECT_EQ(recordedCall(),
              (std::vector<std::string>{(root_ / "bin" / "xdg-open").string(),
                                        std::string(c.address) + "Now%20playing%3A%20A%26B%20%E2%80%94%20100%25"}));
  }
}

TEST_F(StandInOpeners, AnOpenerThatCannotStartRaises) {
  // The script exists and is executable, so the service counts as configured; it is exec that
  // fails, for want of the interpreter. That comes back as a spawn error, not as an exit status.
  install("xdg-email", "#!/nonexistent/interpreter");
  auto mail = SharingService::sharingServiceNamed(NSSharingServiceNameComposeEmail);
  EXPECT_TRUE(mail->canPerformWithItems(nullptr));
  try {
    mail->performWithItems({u"text"});
    FAIL() << "no exception";
  } catch (const foundation::Exception& e) {
    EXPECT_EQ(e.name(), foundation::kGenericException);
    EXPECT_NE(e.reason().find("xdg-email"), std::string::npos) << e.reason();
  }
}

TEST_F(StandInOpeners, TakesOnlyTextsWhoseAddressFitsInOneArgument) {
  install("xdg-email");
  install("xdg-open");
  // Repeats kMaxAddressBytes, which is private to sharing_service.cpp: change both together. The
  // mailto: prefix takes 13 bytes and leaves 127,987. At 3 bytes each, 42,662 spaces make an
  // address of 127,999 bytes, which fits; one more makes 128,002, which does not.
  const size_t limit = 128000;
  const size_t mailto = std::string("mailto:?body=").size();
  const size_t tweet = std::string("https://twitter.com/intent/tweet?text=").size();
  struct Case {
    const char* service;
    std::u16string text;
    bool fits;
  } cases[] = {
      {NSSharingServiceNameComposeEmail, std::u16string(limit - mailto, u'a'), true},
      {NSSharingServiceNameComposeEmail, std::u16string(limit - mailto + 1, u'a'), false},
      // Escaped: 3 bytes for a space, 6 for a two-byte character or a line end.
      {NSSharingServiceNameComposeEmail, std::u16string((limit - mailto) / 3, u' '), true},
      {NSSharingServiceNameComposeEmail, std::u16string((limit - mailto) / 3 + 1, u' '), false},
      {NSSharingServiceNameComposeEmail, std::u16string((limit - mailto) / 6, u'\u00e9'), true},
      {NSSharingServiceNameComposeEmail, std::u16string((limit - mailto) / 6 + 1, u'\u00e9'), false},
      {NSSharingServiceNameComposeEmail, std::u16string((limit - mailto) / 6 + 1, u'\n'), false},
      {NSSharingServiceNameComposeEmail, std::u16string(200000, u'a'), false},
      {NSSharingServiceNameComposeEmail, std::u16string(20000, u'a'), true},
      {NSSharingServiceNameComposeEmail, std::u16string(20000, u'\u00e9'), true},  // 120,013 bytes
      {NSSharingServiceNamePostOnTwitter, std::u16string(limit - tweet, u'a'), true},
      {NSSharingServiceNamePostOnTwitter, std::u16string((limit - tweet) / 3 + 1, u' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.service) + ", " + std::to_string(c.text.size()) + " units of U+" +
                 std::to_string(static_cast<int>(c.text[0])));
    auto service = SharingService::sharingServiceNamed(c.service);
    const SharingItems items{c.text};
    EXPECT_EQ(service->canPerformWithItems(&items), c.fits);
    // Texts that fit are only asked about, never handed over, so no case in this loop may leave a
    // record.
    if (c.fits) continue;
    try {
      service->performWithItems(items);
      FAIL() << "no exception";
    } catch (const foundation::Exception& e) {
      EXPECT_EQ(e.name(), foundation::kInvalidArgumentException);
      EXPECT_NE(e.reason().find("too long"), std::string::npos) << e.reason();
    }
    // arguments() throws while the call to handOff is still being prepared, so no process is
    // started.
    EXPECT_FALSE(fs::exists(root_ / "records" / "call")) << "the opener was started";
  }
}

TEST_F(StandInOpeners, AnOpenerThatFailsRaises) {
  // An opener's own failure status, the shell's status for a command it could not run, and a death
  // by signal, which has no exit status. $$ is the script's own process id.
  for (const char* failing : {"exit 4", "exit 126", "kill -TERM $$"}) {
    SCOPED_TRACE(failing);
    install("xdg-email", "#!/bin/sh", failing);
    try {
      SharingService::sharingServiceNamed(NSSharingServiceNameComposeEmail)->performWithItems({u"text"});
      FAIL() << "no exception";
    } catch (const foundation::Exception& e) {
      EXPECT_EQ(e.name(), foundation::kGenericException);
      // This wording belongs to an opener that ran and failed; one that could not be started gives
      // "cannot start".
      EXPECT_NE(e.reason().find("xdg-email could not hand the text over"), std::string::npos) << e.reason();
    }
    // The script records its call before it fails: its path, --utf8, --body and the text.
    EXPECT_EQ(recordedCall().size(), 4u);  // it did run
    // Otherwise the next round's count could be met by this round's record.
    fs::remove(root_ / "records" / "call");
  }
}

TEST_F(StandInOpeners, AnOpenerStillRunningAfterTheWaitIsShowingWhatItOpened) {
  install("xdg-email", "#!/bin/sh", "/bin/sleep 1; exit 4");
  const std::string path = (root_ / "bin" / "xdg-email").string();
  const auto before = std::chrono::steady_clock::now();
  // The script sleeps for 1 s, so the 200 ms wait runs out first and handOff returns normally. The
  // later exit 4 is reported to nobody.
  handOff(path, {path, "--body", "text"}, 200ms);  // it has not failed within the wait
  // 900 ms lies between the wait and the script's end, so passing shows that handOff did not stay
  // until the script ended.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
  EXPECT_EQ(recordedCall().size(), 3u);
  // Reaped by its own thread once it ends: no zombie is left.
  std::this_thread::sleep_for(2s);
  int status = 0;
  // About 2.2 s have passed since the start, more than a second beyond the script's end, which
  // gives the detached thread time to reap it.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace layer::desktop

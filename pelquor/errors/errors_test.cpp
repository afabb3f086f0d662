/*
 * Checks the text built from a message and a status, in particular where the code bytes stop.
 */
#include "pelquor/errors/errors.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase {
  int status;
  std::string expected;
};

TEST(StatusMessage, ShowsTheCodeBytesUpToTheFirstZero) {
  // Covers a full code, zero bytes at the start and in the middle, and negative statuses, whose
  // high bytes must come out as FF.
  const StatusCase cases[] = {
      {0x7768743F, "Failed to open audio file (wht?)"},     {1, "Failed to open audio file ()"},
      {0x00FFFFFF, "Failed to open audio file ()"},         {0x41004243, "Failed to open audio file (A)"},
      {-1, "Failed to open audio file (\xFF\xFF\xFF\xFF)"}, {-43, "Failed to open audio file (\xFF\xFF\xFF\xD5)"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(pelquor::statusMessage("Failed to open audio file", c.status), c.expected);
  }
}

TEST(StatusMessage, EmptyMessageStillGetsTheCode) { EXPECT_EQ(pelquor::statusMessage("", 0x70747933), " (pty3)"); }

}  // namespace

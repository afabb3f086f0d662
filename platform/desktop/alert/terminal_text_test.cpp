/*
 * Runs a table of texts through the escaping and compares each whole result, covering both what
 * must change and what must stay.
 */
#include "platform/desktop/alert/terminal_text.h"

#include <gtest/gtest.h>

using layer::desktop::escapingTerminalControls;

namespace {

// The NUL case gives its length of 4, since a plain literal would end at the NUL. The first case
// holds a backslash followed by n, which must come out unchanged.
TEST(TerminalTextTest, ControlsAreEscapedAndTextIsKept) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain text, lines and tabs", "No Java \u00e9\u4e2d\U0001F600\n\tsee \\n",
       "No Java \u00e9\u4e2d\U0001F600\n\tsee \\n"},
      {"clear screen and colour", "\x1B[2J\x1B[31mred", "\\x1B[2J\\x1B[31mred"},
      {"window title", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"carriage return and backspace", "ok\r\bfake", "ok\\x0D\\x08fake"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
      {"C1 control sequence introducer",
       "\xC2\x9B"
       "2J",
       "\\u009B2J"},
      {"stray and overlong bytes", "\x9B\xC0\x80\xED\xA0\x80", "\\x9B\\xC0\\x80\\xED\\xA0\\x80"},
      {"cut sequence at the end", "\xE4\xB8", "\\xE4\\xB8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escapingTerminalControls(c.text), c.expected);
  }
}

}  // namespace

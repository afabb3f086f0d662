/*
 * Checks the conversions against fixed strings: characters of one to four UTF-8 bytes there and
 * back, then malformed input, where each broken sequence must give exactly one U+FFFD.
 */
#include "common/unicode/utf.h"

#include <gtest/gtest.h>

namespace layer::unicode {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::u16string text = u"a\u00e9\u4e2d\U0001F3B5z";
  EXPECT_EQ(utf16ToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5z");
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
}

TEST(Utf, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},       {"truncated sequence", "a\xE4\xB8", u"a\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD"},          {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.expected);
  }
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(utf16ToUtf8(std::u16string_view(lone, 3)), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace layer::unicode

/*
 * Checks that lenient creation encodes just what the strict parser would refuse, from both UTF-8
 * and UTF-16 input. Each accepted URL is compared as text, as a CFString and as a decoded path, so
 * encoding and decoding are tested against each other.
 */
#include "platform/foundation/core_foundation/ns_url.h"

#include <gtest/gtest.h>

#include <optional>

namespace layer::foundation {
namespace {

// A '%' without two hex digits is data: "%4" becomes "%254" and decodes to "%4" again. Encoding
// cannot rescue a bad scheme: a leading space turns into "%20", and a scheme must start with a
// letter.
TEST(URLWithString, EncodesWhatMayNotStandInAUrlAndKeepsTheRest) {
  struct Case {
    const char* text;
    const char* url;  // null: no URL
    std::optional<std::string> path;
  } cases[] = {
      {"file:///tmp/a b.wav", "file:///tmp/a%20b.wav", "/tmp/a b.wav"},
      {"file:/music/Gr\xC3\xBCn.mp3", "file:/music/Gr%C3%BCn.mp3", "/music/Gr\xC3\xBCn.mp3"},
      {"file:/m/\xE2\x80\x93 \xF0\x9D\x84\x9E.flac", "file:/m/%E2%80%93%20%F0%9D%84%9E.flac",
       "/m/\xE2\x80\x93 \xF0\x9D\x84\x9E.flac"},
      {"file:///tmp/a%20b%C3%BC", "file:///tmp/a%20b%C3%BC", "/tmp/a b\xC3\xBC"},
      {"file:///tmp/100%.wav", "file:///tmp/100%25.wav", "/tmp/100%.wav"},
      {"file:///tmp/%4", "file:///tmp/%254", "/tmp/%4"},
      {"file:///tmp/%zz%", "file:///tmp/%25zz%25", "/tmp/%zz%"},
      {"file:///t/\"<>\\^`{|}\t\x7F", "file:///t/%22%3C%3E%5C%5E%60%7B%7C%7D%09%7F", "/t/\"<>\\^`{|}\t\x7F"},
      {"file:///tmp/a(1)[2]+&=;,!$'*@:~.wav", "file:///tmp/a(1)[2]+&=;,!$'*@:~.wav", "/tmp/a(1)[2]+&=;,!$'*@:~.wav"},
      {"http://example.test/x y?q=\xC3\xA4#z", "http://example.test/x%20y?q=%C3%A4#z", std::nullopt},
      {"/tmp/a b.wav", nullptr, std::nullopt},
      {"a.wav", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
      {"\xC3\xBC:x", nullptr, std::nullopt},
      {" file:///tmp/x", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFURLRef url = URLWithString(std::string(c.text));
    ASSERT_EQ(url != nullptr, c.url != nullptr);
    // Rows without a URL end here; there is nothing to compare or release.
    if (url == nullptr) continue;
    EXPECT_EQ(urlText(url), c.url);
    // The stored CFString is the encoded text too, not the text that was passed in.
    EXPECT_EQ(utf8(CFURLGetString(url)), c.url);
    EXPECT_EQ(fileSystemPath(url), c.path);
    CFRelease(url);
  }
}

TEST(URLWithString, TakesUtf16TextAndLeavesTheStrictParserStrict) {
  // "file:/a b/𝄞" as Java's UTF-16 units.
  const UniChar units[] = {'f', 'i', 'l', 'e', ':', '/', 'a', ' ', 'b', '/', 0xD834, 0xDD1E};
  // Ten single units and one surrogate pair make 12.
  CFStringRef text = CFStringCreateWithCharacters(kCFAllocatorDefault, units, 12);
  CFURLRef url = URLWithString(text);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(urlText(url), "file:/a%20b/%F0%9D%84%9E");
  // The same text fails here because its space and its non-ASCII character reach the parser
  // unencoded.
  EXPECT_EQ(CFURLCreateWithString(kCFAllocatorDefault, text, nullptr), nullptr);
  CFRelease(url);
  CFRelease(text);
  // The cast picks the CFStringRef overload, which answers null before any conversion.
  EXPECT_EQ(URLWithString(static_cast<CFStringRef>(nullptr)), nullptr);
}

}  // namespace
}  // namespace layer::foundation

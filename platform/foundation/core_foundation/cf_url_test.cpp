/*
 * Checks the strict URL parser, the mapping between file URLs and paths, and the life of a
 * CFString. The table tests run each text through createURL and release the result per row.
 */
#include "platform/foundation/core_foundation/cf_url.h"

#include <gtest/gtest.h>

namespace layer::foundation {
namespace {

TEST(CFURL, AcceptsOnlyCompleteUrls) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"file:///tmp/a.wav", true},
      {"http://example.test/x?y=1#z", true},
      {"file:/tmp/a.wav", true},
      {"/tmp/a.wav", false},
      {"a.wav", false},
      {"file:///tmp/a b.wav", false},
      {"file:///tmp/%zz", false},
      {"file:///tmp/%4", false},
      {":nothing", false},
      {"1http://x", false},
      {"", false},
      {"file:///tmp/\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFURLRef url = createURL(c.text);
    EXPECT_EQ(url != nullptr, c.valid);
    // Rows that expect a refusal pass null here, which CFRelease ignores.
    CFRelease(url);
  }
}

TEST(CFURL, FileUrlsDecodeToPaths) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///tmp/a%20b%C3%A9.wav", "/tmp/a b\xC3\xA9.wav"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file:///tmp/dir/", "/tmp/dir"},
      {"file://otherhost/tmp/x", std::nullopt},
      {"file:///tmp/%00x", std::nullopt},
      {"http://host/tmp/x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFURLRef url = createURL(c.text);
    // The URL must parse in each row, so an expected nullopt can only come from fileSystemPath.
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(fileSystemPath(url), c.path);
    CFRelease(url);
  }
}

TEST(CFURL, FileUrlTextRoundTrips) {
  // The '%' must itself be encoded as "%25", or decoding could not give the same path back.
  const std::string path = "/tmp/a b/\xC3\xA9$(x)'\"%.wav";
  CFURLRef url = createURL(fileURLText(path));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(fileSystemPath(url), path);
  CFRelease(url);
}

TEST(CFString, KeepsCodeUnitsAndCountsReferences) {
  const UniChar units[] = {0x61, 0xD83C, 0xDFB5};
  // The last two units are a surrogate pair for U+1F3B5: the length counts 3 units, while the
  // UTF-8 form has 1 + 4 bytes.
  CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, units, 3);
  EXPECT_EQ(CFStringGetLength(s), 3);
  EXPECT_EQ(utf8(s), "a\xF0\x9F\x8E\xB5");
  // The count goes to 2 and back to 1, so the string survives until the second release.
  CFRetain(s);
  CFRelease(s);
  EXPECT_EQ(CFStringGetLength(s), 3);  // still alive
  CFRelease(s);
  EXPECT_EQ(CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 2), nullptr);
}

}  // namespace
}  // namespace layer::foundation

/*
 * Feeds byte strings to parseStringsTable() and compares the whole resulting map, or expects
 * nullopt. Accepted text, property lists and refused input have a test each, and utf16() builds
 * the encoded samples.
 */
#include "platform/foundation/bundle/strings_table.h"

#include <gtest/gtest.h>

using layer::foundation::parseStringsTable;
using layer::foundation::StringsTable;

namespace {

// Writes the mark and then the two bytes of each unit: U+4E2D becomes 4E 2D in big endian and 2D
// 4E in little endian.
std::string utf16(const std::u16string& text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

TEST(StringsTableTest, ReadsTheTextForm) {
  struct Case {
    const char* what;
    std::string bytes;
    StringsTable expected;
  } cases[] = {
      {"plain entries with comments",
       "/* errors */\n\"JRELoadError\" = \"No Java runtime\";\n// more\n\"MainClassNameRequired\"=\"No main class\";",
       {{"JRELoadError", "No Java runtime"}, {"MainClassNameRequired", "No main class"}}},
      {"escapes", R"("k" = "a\"b\\c\nd\te\U00e9\ud83d\ude00\101";)", {{"k", "a\"b\\c\nd\te\u00e9\U0001F600A"}}},
      {"unquoted key and value", "Key_1 = value.2;", {{"Key_1", "value.2"}}},
      {"key alone stands for itself", "\"Same\";", {{"Same", "Same"}}},
      {"later entry wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF\"gr\xC3\xBC\xC3\x9F\" = \"hallo\";", {{"gr\u00fc\u00df", "hallo"}}},
      {"UTF-16 little endian", utf16(u"\"k\" = \"\u00e9t\u00e9\";", true), {{"k", "\u00e9t\u00e9"}}},
      {"UTF-16 big endian", utf16(u"/* c */ \"k\" = \"\u4e2d\";", false), {{"k", "\u4e2d"}}},
      {"empty", "  \n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = parseStringsTable(c.bytes);
    // This has to stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(table);
    EXPECT_EQ(*table, c.expected);
  }
}

TEST(StringsTableTest, ReadsPropertyLists) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>JRELoadError</key><string>Kein Java</string>
  <key>n</key><integer>1</integer>
</dict></plist>)";
  // The integer under "n" is dropped without spoiling the table around it.
  auto table = parseStringsTable(xml);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, (StringsTable{{"JRELoadError", "Kein Java"}}));
}

TEST(StringsTableTest, RefusesWhatIsNoTable) {
  // In `"open = "b";` the key ends at the second quote, leaving b where "=" or ";" must stand. The
  // sample with the explicit length 3 is a UTF-16 mark and one odd byte. In the last one, a quote
  // cuts the escape short after two digits.
  for (const std::string& bytes :
       {std::string("\"a\" = \"b\""), std::string("\"a\" = ;"), std::string("\"open = \"b\";"),
        std::string("/* never closed"), std::string("= \"b\";"), std::string("\xFF\xFE\"", 3),
        std::string("<plist><array/></plist>"), std::string("\"a\" = \"\\U12\";")}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(parseStringsTable(bytes));
  }
}

}  // namespace

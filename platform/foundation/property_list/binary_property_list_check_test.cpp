/*
 * Tests the walk that judges binary property lists before libplist reads them, both directly and
 * through propertyListFromBytes. Builder functions make documents on either side of each tested
 * bound, so a changed limit or a lost check shows up as a wrong or absent reason. The direct call
 * yields the bare reason, and the parser must raise an exception carrying that same text. Other
 * tests cover strings cut at a NUL, long arrays and truncated documents.
 */
#include "platform/foundation/property_list/binary_property_list_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/property_list/property_list.h"
#include "platform/foundation/property_list/testing/binary_property_list_builder.h"

namespace {

using layer::foundation::binaryPropertyListProblem;
using layer::foundation::NulInStrings;
using layer::foundation::PropertyList;
using layer::foundation::propertyListFromBytes;
using layer::testing::BinaryPropertyListBuilder;
using ::testing::HasSubstr;

// Turns the outcome of a parse into text that can be compared: the exception's reason, or "parsed"
// when nothing was raised. As no expected reason contains that word alone, a document accepted by
// mistake fails the comparison and the failure names the cause.
std::string reasonFor(const std::string& bytes) {
  try {
    propertyListFromBytes(bytes, "Info.plist");
  } catch (const layer::foundation::Exception& e) {
    return e.reason();
  }
  return "parsed";
}

TEST(BinaryPropertyListCheck, HostileDocumentsAreRefusedBeforeLibplistSeesThem) {
  struct Case {
    const char* what;
    std::string bytes;
    // A part of the reason, matched as a substring: the limit on expanded bytes is worked out from
    // the document's size, so that case leaves the number out.
    const char* reason;
  } cases[] = {
      {"100,000 nested arrays", BinaryPropertyListBuilder::nestedArrays(100'000),
       "it is nested more than 256 levels deep"},
      {"257 nested arrays", BinaryPropertyListBuilder::nestedArrays(257), "it is nested more than 256 levels deep"},
      {"24 arrays each naming the next twice", BinaryPropertyListBuilder::doublingArrays(24),
       "its references expand to more than 200000 objects"},
      {"one dictionary listed 40,000 times", BinaryPropertyListBuilder::repeatedDictionary(40'000, 40'000),
       "its references expand to more than 200000 objects"},
      {"one long string named many times", BinaryPropertyListBuilder::repeatedString(100'000, 200),
       "its references expand to more than"},
      {"an array that holds itself", BinaryPropertyListBuilder::selfContainingArray(), "an object contains itself"},
      {"a reference past the objects", BinaryPropertyListBuilder::danglingReference(), "a reference names no object"},
      {"an offset past the objects", BinaryPropertyListBuilder::badOffset(), "an object lies outside the document"},
      {"a NUL in a key", BinaryPropertyListBuilder::dictionaryWith(std::string("a\0b", 3), "v"),
       "a key or a string holds a NUL character"},
      {"a NUL in a string", BinaryPropertyListBuilder::dictionaryWith("k", std::string("-Dp=a\0b", 7)),
       "a key or a string holds a NUL character"},
      {"a NUL in a UTF-16 string", BinaryPropertyListBuilder::dictionaryWith("k", std::u16string(u"\u00e9\0", 2)),
       "a key or a string holds a NUL character"},
      {"an unpaired surrogate", BinaryPropertyListBuilder::dictionaryWith("k", std::u16string(u"a\xD800")),
       "a string is not valid UTF-16"},
      {"an integer as a key", BinaryPropertyListBuilder::integerKey(), "a dictionary key is not a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> problem = binaryPropertyListProblem(c.bytes);
    // ASSERT, not EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, HasSubstr(c.reason));
    // The parser must report the walk's reason unchanged behind the document's name; another
    // reason would mean that the document was stopped somewhere else.
    EXPECT_THAT(reasonFor(c.bytes), HasSubstr("Info.plist is not a valid property list: " + *problem));
  }
}

TEST(BinaryPropertyListCheck, DocumentsWithinTheBoundsAreRead) {
  // Exactly at the limit: the walk refuses to enter an object when 256 are already on its path, so
  // the 256th passes and the 257th, tried above, does not.
  EXPECT_FALSE(binaryPropertyListProblem(BinaryPropertyListBuilder::nestedArrays(256)));
  // Each level doubles the copies: 1 + 2 + 4 and so on up to 65,536 makes 131,071, still below
  // 200,000, while 24 levels run into the millions.
  EXPECT_FALSE(binaryPropertyListProblem(BinaryPropertyListBuilder::doublingArrays(16)));
  // Shared keys and values, as writers that unique their objects make them.
  EXPECT_FALSE(binaryPropertyListProblem(BinaryPropertyListBuilder::repeatedDictionary(1'000, 20)));
  // The second character takes two UTF-16 units, a high and a low surrogate. The walk must accept
  // them as a pair and step over both; it counts 3 units as up to 9 bytes, and the UTF-8 text
  // needs 6.
  PropertyList value = propertyListFromBytes(
      BinaryPropertyListBuilder::dictionaryWith("k", std::u16string(u"\u00e9\U0001F600")), "Info.plist");
  EXPECT_EQ(value.objectForKey("k")->stringValue(), "\u00e9\U0001F600");
  // No reason here means "not judged", not "valid": the text lacks the binary header.
  EXPECT_FALSE(binaryPropertyListProblem("<plist><dict/></plist>"));
}

// Readers that take strings as C strings may let a string value hold a NUL:
// its text is then what comes before it. A key holding one is refused all the
// same (libplist aborts on it), however the string is reached.
TEST(BinaryPropertyListCheck, StringsCutShortAtANulWhereTheReaderAllowsIt) {
  // The lambda returns a std::string by value. That copy matters, since stringValue() refers into
  // a PropertyList that is gone when the call ends.
  const auto cut = [](const std::string& bytes) {
    return propertyListFromBytes(bytes, "x", NulInStrings::cutShort).objectForKey("k")->stringValue();
  };
  // Seven bytes go in, with the NUL as the sixth, and the five before it come out.
  EXPECT_EQ(cut(BinaryPropertyListBuilder::dictionaryWith("k", std::string("-Dp=a\0b", 7))), "-Dp=a");
  EXPECT_EQ(cut(BinaryPropertyListBuilder::dictionaryWith("k", std::u16string(u"\u00e9\0z", 3))), "\u00e9");
  // A string can be reached first as a value and later as a key. The walk reads it only once, so
  // it has to remember the NUL from the first visit and test it again at the key.
  const std::string keys[] = {
      BinaryPropertyListBuilder::dictionaryWith(std::string("a\0b", 3), "v"),
      BinaryPropertyListBuilder::dictionaryWith(std::u16string(u"\u00e9\0", 2), "v"),
      BinaryPropertyListBuilder::stringAlsoAKey(std::string("a\0b", 3)),
  };
  for (const std::string& bytes : keys) {
    EXPECT_EQ(binaryPropertyListProblem(bytes, NulInStrings::cutShort), "a key or a string holds a NUL character");
  }
}

// 100,000 strings in an array, converted by iterating (libplist's indexed
// access took quadratic time).
TEST(BinaryPropertyListCheck, LongArraysConvertInLinearTime) {
  PropertyList value = propertyListFromBytes(BinaryPropertyListBuilder::manyStrings(100'000), "Info.plist");
  // ASSERT guards the next line, which indexes the last item without a bounds check.
  ASSERT_EQ(value.objectForKey("unused")->arrayValue().size(), 100'000u);
  EXPECT_EQ(value.objectForKey("unused")->arrayValue()[99'999].stringValue(), "s99999");
}

TEST(BinaryPropertyListCheck, EveryTruncationIsRefusedWithAReason) {
  const std::string whole = BinaryPropertyListBuilder::dictionaryWith("key", "value");
  ASSERT_FALSE(binaryPropertyListProblem(whole));
  // Starts at 8 because a shorter prefix lacks the full "bplist00" and is not judged. Up to 41
  // bytes there is no room for a trailer; from 42 on, the last 32 bytes of the prefix are read as
  // one, so the reason depends on the cut.
  for (size_t cut = 8; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_TRUE(binaryPropertyListProblem(whole.substr(0, cut)));
  }
}

}  // namespace

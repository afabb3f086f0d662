/*
 * Tests the check that looks for a NUL in a dictionary key, together with the parser behind it.
 * The documents built from the constants go to the check and to propertyListFromBytes, so a test
 * shows both the answer and what a caller sees. The last test cuts one document at each shorter
 * length, where the check must answer false and the parser must do the refusing.
 */
#include "platform/foundation/property_list/binary_key_check.h"

#include <gtest/gtest.h>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/property_list/property_list.h"

namespace {

using layer::foundation::PropertyList;

// Written by Python's plistlib: {"a\0b": 1}, {"ü\0": 1} (a UTF-16 key) and {"k": "x\0y"}.
const std::string kNulKey(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x53\x61\x00\x62\x10\x01\x08\x0b\x0f\x00\x00\x00\x00\x00\x00\x01\x01"
    "\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11",
    52);
// The length is passed because the array holds zero bytes: built from the pointer alone, the
// string would end at the first of them.
const std::string kNulKeyUtf16(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x62\x00\xfc\x00\x00\x10\x01\x08\x0b\x10\x00\x00\x00\x00\x00\x00\x01"
    "\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12",
    53);
const std::string kNulString(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x51\x6b\x53\x78\x00\x79\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01"
    "\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11",
    52);

TEST(BinaryKeyCheck, AKeyWithANulIsRefusedInsteadOfAbortingTheProcess) {
  for (const std::string* bytes : {&kNulKey, &kNulKeyUtf16}) {
    EXPECT_TRUE(layer::foundation::binaryPropertyListHasKeyWithNul(*bytes));
    // Were the key to reach libplist, its assertion would end the whole test program, not just
    // fail this line.
    EXPECT_THROW(layer::foundation::propertyListFromBytes(*bytes, "attribute"), layer::foundation::Exception);
  }
}

// libplist keeps a string value only up to its NUL; reading it must not abort.
TEST(BinaryKeyCheck, AStringValueWithANulReadsUpToIt) {
  EXPECT_FALSE(layer::foundation::binaryPropertyListHasKeyWithNul(kNulString));
  PropertyList value = layer::foundation::propertyListFromBytes(kNulString, "attribute");
  ASSERT_NE(value.objectForKey("k"), nullptr);
  EXPECT_EQ(value.objectForKey("k")->stringValue(), "x");
}

TEST(BinaryKeyCheck, DamagedDocumentsAreLeftToTheParser) {
  // Lengths 0 to 51 of the 52 bytes: the empty one is refused at once, those under 8 lack the full
  // binary header and go to the XML check, the others go to the binary walk.
  for (size_t cut = 0; cut < kNulKey.size(); ++cut) {
    std::string truncated = kNulKey.substr(0, cut);
    EXPECT_FALSE(layer::foundation::binaryPropertyListHasKeyWithNul(truncated)) << cut;
    EXPECT_THROW(layer::foundation::propertyListFromBytes(truncated, "attribute"), layer::foundation::Exception);
  }
  EXPECT_FALSE(layer::foundation::binaryPropertyListHasKeyWithNul("<plist><dict/></plist>"));
}

}  // namespace

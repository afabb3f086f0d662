/*
 * Feeds XML documents and binary ones to propertyListFromBytes, and paths to readPropertyListFile,
 * then checks either the values and origins that come back or the exact reason of the exception.
 * The binary inputs are made from XML by toBinary, so one source text covers both formats. The
 * refusal tests mostly go through reasonFor, which turns the outcome of a parse into a string that
 * can be compared. The limits on depth, object count, expansion and file size each have a document
 * that breaks that one limit.
 */
#include "platform/foundation/property_list/property_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/testing/temporary_directory.h"

using layer::foundation::Exception;
using layer::foundation::PropertyList;
using layer::foundation::propertyListFromBytes;
using Kind = PropertyList::Kind;

namespace {

// Holds every Kind at least once, with both booleans. The character references in Name and the
// quotes left as they are check that text is decoded once and not altered further.
const char* const kEveryKind = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Name</key><string>Gr&#252;n &amp; "blau"</string>
  <key>Count</key><integer>-42</integer>
  <key>Ratio</key><real>0.5</real>
  <key>Yes</key><true/>
  <key>No</key><false/>
  <key>When</key><date>2001-01-02T00:00:00Z</date>
  <key>Blob</key><data>AAEC/w==</data>
  <key>Options</key><array><string>-Xmx1g</string><integer>7</integer></array>
  <key>Defaults</key><dict><key>heap</key><string>-Xms64m</string></dict>
</dict>
</plist>)";

// libplist allocates the binary bytes, so they are copied before plist_to_bin_free. The copy
// passes the length because a binary document contains zero bytes, at which a plain C string copy
// would stop.
std::string toBinary(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  std::string binary(bytes, length);
  plist_to_bin_free(bytes);
  plist_free(root);
  return binary;
}

// Returns "parsed" when nothing is raised, so accepted and refused documents fit in one table of
// expected strings. Only Exception is caught; another exception type leaves the helper and fails
// the test.
std::string reasonFor(const std::string& bytes) {
  try {
    propertyListFromBytes(bytes, "deep.plist");
  } catch (const Exception& e) {
    return e.reason();
  }
  return "parsed";
}

TEST(PropertyListTest, XmlAndBinaryGiveTheSameValuesOfEveryKind) {
  std::string binary = toBinary(kEveryKind);
  // Without this check the second pass of the loop could read something other than the binary
  // format and still pass.
  ASSERT_EQ(binary.substr(0, 8), "bplist00");
  for (const std::string& bytes : {std::string(kEveryKind), binary}) {
    // The first eight bytes are enough to tell in a failure message which of the two formats was
    // being read.
    SCOPED_TRACE(bytes.substr(0, 8));
    PropertyList info = propertyListFromBytes(bytes, "Info.plist");
    EXPECT_EQ(info.objectForKey("Name")->stringValue(), "Gr\u00fcn & \"blau\"");
    EXPECT_EQ(info.objectForKey("Count")->integerValue(), -42);
    EXPECT_EQ(info.objectForKey("Ratio")->realValue(), 0.5);
    EXPECT_TRUE(info.objectForKey("Yes")->boolValue());
    EXPECT_FALSE(info.objectForKey("No")->boolValue());
    EXPECT_EQ(info.objectForKey("When")->kind(), Kind::date);
    EXPECT_EQ(info.objectForKey("Blob")->dataValue(), (PropertyList::Data{0, 1, 2, 255}));
    const PropertyList::Array& options = info.objectForKey("Options")->arrayValue();
    // This is an ASSERT because the lines below index elements 0 and 1, which would be out of
    // bounds in a shorter array.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].stringValue(), "-Xmx1g");
    EXPECT_EQ(options[1].origin(), "Info.plist: Options[1]");
    EXPECT_EQ(info.objectForKey("Defaults")->objectForKey("heap")->stringValue(), "-Xms64m");
    // Origins join nested dictionary keys with a slash, while array elements get their index in
    // brackets, as in Options[1] above.
    EXPECT_EQ(info.objectForKey("Defaults")->objectForKey("heap")->origin(), "Info.plist: Defaults/heap");
    EXPECT_EQ(info.objectForKey("Missing"), nullptr);
  }
}

TEST(PropertyListTest, DatesCountFromTheReferenceDate) {
  PropertyList info = propertyListFromBytes(kEveryKind, "Info.plist");
  // The document says 2001-01-02T00:00:00Z, one day after the reference date: 24 * 3600 = 86400
  // seconds.
  EXPECT_DOUBLE_EQ(info.objectForKey("When")->dateValue().secondsSinceReferenceDate, 86400.0);
}

TEST(PropertyListTest, UsingAValueAsTheWrongKindRaisesWithItsOrigin) {
  PropertyList info = propertyListFromBytes(kEveryKind, "Info.plist");
  // The access is stored as a function so that it raises inside the try block below and not while
  // the table is being built. The lambdas hold `info` by reference, so it must outlive the table.
  struct Case {
    const char* what;
    std::function<void()> use;
    const char* reason;
  } cases[] = {
      {"string as array", [&] { info.objectForKey("Name")->arrayValue(); },
       "Info.plist: Name is a string where an array is expected"},
      {"number among strings", [&] { info.objectForKey("Options")->arrayValue()[1].stringValue(); },
       "Info.plist: Options[1] is an integer where a string is expected"},
      {"array as dictionary", [&] { info.objectForKey("Options")->objectForKey("x"); },
       "Info.plist: Options is an array where a dictionary is expected"},
      {"boolean as string", [&] { info.objectForKey("No")->stringValue(); },
       "Info.plist: No is a boolean where a string is expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.use();
      // Reached only when the wrong access returned normally. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.name(), layer::foundation::kInvalidArgumentException);
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
}

TEST(PropertyListTest, BytesThatAreNoPropertyListRaise) {
  std::string truncated = toBinary(kEveryKind);
  // Half the document keeps the "bplist00" header but loses the trailer at the end, which a reader
  // needs to find the offset table and the top object.
  truncated.resize(truncated.size() / 2);
  for (const std::string& bytes : {std::string(), std::string("hello"), std::string("<plist><dict><key>a</key>"),
                                   std::string("bplist00"), truncated}) {
    SCOPED_TRACE(bytes);
    try {
      propertyListFromBytes(bytes, "Info.plist");
      ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
      // Only the common beginning is compared, so the detail after it may differ between the five
      // inputs.
      EXPECT_THAT(e.reason(), ::testing::StartsWith("Info.plist is not a valid property list"));
    }
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// libplist frees its tree recursively: a million nested XML arrays ran it out
// of stack. Markup that a reader skips must not hide the nesting either.
TEST(PropertyListTest, NestingBeyondAnyRealDocumentIsRefused) {
  // The <plist> element counts as one open container in the scan, which allows 257. With 256
  // arrays the depth reaches exactly 257 and passes; the 257th array makes it 258 and is refused.
  const std::string tooDeep = "deep.plist is not a valid property list: it is nested more than 256 levels deep";
  struct Case {
    const char* what;
    std::string xml;
    std::string reason;
  } cases[] = {
      {"256 levels", "<plist>" + repeated("<array>", 256) + repeated("</array>", 256) + "</plist>", "parsed"},
      {"257 levels", "<plist>" + repeated("<array>", 257) + repeated("</array>", 257) + "</plist>", tooDeep},
      {"a million levels", "<plist>" + repeated("<array>", 1'000'000) + "</plist>", tooDeep},
      {"end tags in comments", "<plist>" + repeated("<array><!--</array></array>-->", 100'000) + "</plist>", tooDeep},
      {"end tags in CDATA",
       "<plist>" + repeated("<array><string><![CDATA[</array></array>]]></string>", 100'000) + "</plist>", tooDeep},
      {"end tags in a document type", "<plist>" + repeated("<array><!DOCTYPE x [ </array></array> ]>", 100'000),
       tooDeep},
      {"an attribute that looks like the tag's end", "<plist>" + repeated("<array a=\"/>\">", 100'000), tooDeep},
      {"unfinished tags", repeated("<array ", 1'000'000), tooDeep},
      {"self-closing arrays", "<plist><array>" + repeated("<array/>", 1'000) + "</array></plist>", "parsed"},
  };
  // The quoted "/>" case relies on the scan not treating a tag with a quote before its first ">"
  // as self-closing, so each such array still adds a level. Real self-closing arrays add none,
  // which is why 1,000 of them parse.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reasonFor(c.xml), c.reason);
  }
}

// libplist kept XML keys up to a NUL and binary strings up to a NUL, refused
// "&#0;" without a reason and aborted on binary keys with one.
TEST(PropertyListTest, NulIsRefusedAlikeInBothFormats) {
  // The binary documents are built with an X and patched afterwards. Replacing one byte by another
  // keeps the string lengths and offsets of the binary format valid, so the NUL is the only thing
  // wrong.
  const std::string binaryKey = toBinary("<plist><dict><key>aXb</key><string>v</string></dict></plist>");
  const std::string binaryString = toBinary("<plist><dict><key>k</key><string>-Dp=aXb</string></dict></plist>");
  auto withNul = [](std::string bytes) {
    // The input must contain "aXb"; the byte after the found "a" is the one replaced.
    bytes[bytes.find("aXb") + 1] = '\0';
    return bytes;
  };
  // In order: a raw NUL in an XML key and in an XML string, a decimal and a hexadecimal reference
  // to NUL, then a NUL in a binary key and in a binary string.
  const std::string cases[] = {
      withNul("<plist><dict><key>aXb</key><string>v</string></dict></plist>"),
      withNul("<plist><dict><key>k</key><string>-Dp=aXb</string></dict></plist>"),
      "<plist><dict><key>k</key><string>a&#0;b</string></dict></plist>",
      "<plist><dict><key>a&#x000;b</key><string>v</string></dict></plist>",
      withNul(binaryKey),
      withNul(binaryString),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(reasonFor(bytes), "deep.plist is not a valid property list: a key or a string holds a NUL character");
  }
  // The counterpart to the refusals: a reference counts as NUL only if all its digits are zeros.
  // Here 48 is the character "0" and hexadecimal 41 is "A", so both are kept.
  EXPECT_EQ(propertyListFromBytes("<plist><string>&#48;&#x41;</string></plist>", "x").stringValue(), "0A");
}

TEST(PropertyListTest, XmlWithMoreElementsThanAnyDocumentMayHoldIsRefused) {
  // The scan accepts 200,001 start tags, one of them for <plist>. Here <plist> and <array> take
  // the first two, so the 200,000th <true/> is tag 200,002 and triggers the refusal.
  std::string xml = "<plist><array>";
  for (int i = 0; i < 200'001; ++i) xml += "<true/>";
  xml += "</array></plist>";
  EXPECT_EQ(reasonFor(xml), "deep.plist is not a valid property list: it holds more than 200000 objects");
}

// Long keys nested deeply: the origins of the values would take gigabytes.
TEST(PropertyListTest, ConversionStaysWithinASmallMultipleOfTheDocument) {
  // 200 levels stay below the depth limit of 256 and about 400 elements stay far below the object
  // limit, so only the expansion limit can refuse this 12 MB document. An origin repeating every
  // key on its path would total 60,000 * (1 + 2 + ... + 200), about 1.2 GB.
  const std::string key(60'000, 'k');
  std::string xml = "<plist>";
  for (int i = 0; i < 200; ++i) xml += "<dict><key>" + key + "</key>";
  xml += "<true/>";
  for (int i = 0; i < 200; ++i) xml += "</dict>";
  xml += "</plist>";
  EXPECT_THAT(reasonFor(xml),
              ::testing::StartsWith("deep.plist is not a valid property list: it expands to more than"));
}

TEST(PropertyListTest, FilesBeyondTheLimitAreRefusedUnread) {
  layer::testing::TemporaryDirectory folder{"property list size"};
  const std::string path = folder.write("Info.plist", "").string();
  // Without the new length the file would stay empty and be refused for another reason, so a
  // failure here ends the test.
  ASSERT_EQ(truncate(path.c_str(), 4'500'000'000), 0);  // sparse: nothing to read, 4.5 GB to refuse
  try {
    layer::foundation::readPropertyListFile(path, "Info.plist");
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    // The limit of 16 << 20 bytes appears in the message as 16777216.
    EXPECT_EQ(e.reason(), "Info.plist is not a valid property list: it is larger than 16777216 bytes (" + path + ")");
  }
}

TEST(PropertyListTest, MissingFileRaisesNamingIt) {
  try {
    layer::foundation::readPropertyListFile("/nonexistent/Info.plist", "Info.plist");
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    // A file that cannot be read has its own reason, distinct from "is not a valid property list",
    // and it gives both the document name and the path.
    EXPECT_EQ(e.reason(), "Info.plist cannot be read (/nonexistent/Info.plist)");
  }
}

}  // namespace

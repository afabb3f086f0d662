/*
 * Checks the property list writer, the number rules and the tag text codec on tables of cases,
 * then the resource values on real files. The file tests come at each value from two sides: they
 * go through getResourceValue and setResourceValue, and they read or plant the raw attribute with
 * getxattr and setxattr, so that the stored format is pinned and not just the round trip. Their
 * fixture makes a fresh folder for each test and skips where no file system keeps user attributes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/url_resources/number_value.h"
#include "platform/desktop/url_resources/property_list_writer.h"
#include "platform/desktop/url_resources/url_resource_values.h"
#include "platform/desktop/url_resources/xdg_tags.h"

namespace {

using layer::foundation::PropertyList;
namespace fs = std::filesystem;

PropertyList list(PropertyList::Array elements) { return PropertyList(std::move(elements)); }
// The 64-bit parameter gives a literal such as 3 its integer type before PropertyList sees it.
PropertyList integer(std::int64_t value) { return PropertyList(value); }

TEST(PropertyListWriter, EveryKindRoundTripsThroughTheReader) {
  // The integers reach past 32 bits and down to the lowest 64-bit value. The fractions .75 and .25
  // are exact in binary, so equality can be asked of them. The list holds "b" before "a", which
  // shows that order is kept.
  const PropertyList cases[] = {
      integer(0),
      integer(-5),
      integer(std::int64_t{1} << 40),
      integer(INT64_MIN),
      PropertyList(2.75),
      PropertyList(true),
      PropertyList(false),
      PropertyList("Grüße 🎵"),
      PropertyList(""),
      PropertyList(PropertyList::Date{700000000.25}),
      PropertyList(PropertyList::Data{0, 1, 2, 255}),
      list({}),
      list({PropertyList("b"), PropertyList("a"), integer(3), list({PropertyList(true)})}),
      PropertyList(PropertyList::Dictionary{{"k", integer(1)}}),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::string bytes = layer::desktop::binaryPropertyListData(cases[i]);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(bytes.rfind("bplist00", 0), 0u);
    EXPECT_EQ(layer::foundation::propertyListFromBytes(bytes, "test"), cases[i]);
  }
}

TEST(NumberValue, IntValueFollowsTheNumbersRules) {
  // Fractions are cut toward zero (-2.9 gives -2), doubles out of range stop at the nearest limit,
  // and NaN gives 0. Integers keep their low 32 bits instead: 2^32 + 7 gives 7.
  struct Case {
    PropertyList value;
    int32_t expected;
  } cases[] = {
      {PropertyList(true), 1},
      {PropertyList(false), 0},
      {PropertyList(2.9), 2},
      {PropertyList(-2.9), -2},
      {PropertyList(1e300), INT32_MAX},
      {PropertyList(-1e300), INT32_MIN},
      {PropertyList(std::nan("")), 0},
      {integer((std::int64_t{1} << 32) + 7), 7},
      {integer(-1), -1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(layer::desktop::isNumber(c.value));
    EXPECT_EQ(layer::desktop::intValue(c.value), c.expected);
  }
  // Digits in a string do not make it a number.
  EXPECT_FALSE(layer::desktop::isNumber(PropertyList("1")));
  EXPECT_FALSE(layer::desktop::isNumber(list({})));
}

TEST(XdgTags, FormatAndParse) {
  // Each row is checked in both directions, so none holds an empty tag name: formatting drops
  // those and they could not come back.
  struct Case {
    std::vector<std::string> tags;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"Red"}, "Red"},
      {{"Red", "Work", "Grüße"}, "Red,Work,Grüße"},
      {{"a,b", "c"}, "a\\,b,c"},
      {{"back\\slash", "end\\"}, "back\\\\slash,end\\\\"},
      {{"with space"}, "with space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(layer::desktop::formatXdgTags(c.tags), c.text);
    EXPECT_EQ(layer::desktop::parseXdgTags(c.text), c.tags);
  }
  // What other programs write: no escapes, stray separators.
  EXPECT_EQ(layer::desktop::parseXdgTags(",Red,,Work,"), (std::vector<std::string>{"Red", "Work"}));
  // The first backslash stands before "d" and the last has nothing after it, so neither is an
  // escape and both stay in the names.
  EXPECT_EQ(layer::desktop::parseXdgTags("C:\\dir,x\\"), (std::vector<std::string>{"C:\\dir", "x\\"}));
  // Dropped names leave no separators behind: the text is "a", not ",a,".
  EXPECT_EQ(layer::desktop::formatXdgTags({"", "a", ""}), "a");
}

// A folder whose file system keeps user.* attributes: the temporary folder
// when it does (tmpfs may not), else one in the working directory.
fs::path folderWithUserAttributes() {
  const char* tmp = std::getenv("TMPDIR");
  for (fs::path base : {fs::path(tmp ? tmp : "/tmp"), fs::current_path()}) {
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a string of our own
    // that can be changed.
    std::string pattern = (base / "url-resources-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) continue;
    fs::path dir = pattern;
    // Setting an attribute is the only sure test. The probe stays on the folder, not on the file
    // inside it, whose attributes a test below counts.
    if (setxattr(dir.c_str(), "user.probe", "1", 1, 0) == 0) return dir;
    fs::remove_all(dir);
  }
  // An empty path tells SetUp to skip the test.
  return {};
}

class UrlResourceValues : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folderWithUserAttributes();
    if (dir_.empty()) GTEST_SKIP() << "no file system with user extended attributes here";
    // The space, the "#" and the "ä" must be percent-encoded in the URL and decoded again to find
    // this file.
    file_ = dir_ / "take 1 #ä.wav";
    std::ofstream(file_) << "twelve bytes";
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, when there is no folder to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Holds one reference and releases it once. A copy would release it again; urlOf returns a
  // temporary, which C++17 builds in place without copying.
  struct Url {
    CFURLRef ref;
    explicit Url(const std::string& text) : ref(layer::foundation::createURL(text)) {}
    ~Url() { CFRelease(ref); }
  };
  Url urlOf(const fs::path& p) { return Url(layer::foundation::fileURLText(p.string())); }

  fs::path dir_, file_;
};

TEST_F(UrlResourceValues, TypedValuesRoundTripInTheirOwnAttribute) {
  Url url = urlOf(file_);
  PropertyList stored = list({PropertyList("x"), integer(2)});
  ASSERT_TRUE(layer::desktop::setResourceValue(url.ref, stored, "com.example.rating"));
  EXPECT_EQ(layer::desktop::getResourceValue(url.ref, "com.example.rating"), stored);
  char buffer[256];
  // A failed call gives -1, so this also guards the eight bytes read next.
  ASSERT_GT(getxattr(file_.c_str(), "user.com.example.rating", buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer, 8), "bplist00");

  std::error_code error;
  EXPECT_FALSE(layer::desktop::getResourceValue(url.ref, "absent", &error).has_value());
  EXPECT_FALSE(error) << "no value is not a failure";
  // These four bytes are no property list. Unlike the absent key above, the attribute exists, so
  // the read has to report an error.
  setxattr(file_.c_str(), "user.plain", "text", 4, 0);
  EXPECT_FALSE(layer::desktop::getResourceValue(url.ref, "plain", &error).has_value());
  EXPECT_TRUE(error);
}

TEST_F(UrlResourceValues, TagsLiveInTheXdgAttributeAndLeaveOthersAlone) {
  Url url = urlOf(file_);
  setxattr(file_.c_str(), "user.xdg.comment", "keep me", 7, 0);
  PropertyList tags = list({PropertyList("Red"), PropertyList("a,b")});
  ASSERT_TRUE(layer::desktop::setResourceValue(url.ref, tags, layer::desktop::kNSURLTagNamesKey));
  char buffer[64] = {};
  ssize_t n = getxattr(file_.c_str(), "user.xdg.tags", buffer, sizeof buffer);
  // A failed getxattr gives -1, which would become a huge length; it counts as empty text here.
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "Red,a\\,b");
  n = getxattr(file_.c_str(), "user.xdg.comment", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "keep me");
  EXPECT_EQ(layer::desktop::getResourceValue(url.ref, layer::desktop::kNSURLTagNamesKey), tags);

  // Written by another program, with a C terminator.
  setxattr(file_.c_str(), "user.xdg.tags", "x,y", 4, 0);
  // The length 4 took in the terminating NUL. It must not end up in the second name, which is "y"
  // alone.
  EXPECT_EQ(layer::desktop::getResourceValue(url.ref, layer::desktop::kNSURLTagNamesKey),
            list({PropertyList("x"), PropertyList("y")}));
  // A number is no tag list: the write is refused and the two tags above stay.
  EXPECT_FALSE(layer::desktop::setResourceValue(url.ref, integer(3), layer::desktop::kNSURLTagNamesKey));
  EXPECT_EQ(layer::desktop::getResourceValue(url.ref, layer::desktop::kNSURLTagNamesKey)->arrayValue().size(), 2u);
}

TEST_F(UrlResourceValues, ReadOnlyKeysComeFromTheFileAndIgnoreWrites) {
  fs::create_directory(dir_ / ".hidden dir");
  fs::create_symlink(file_, dir_ / "link");
  Url file = urlOf(file_), folder = urlOf(dir_ / ".hidden dir"), link = urlOf(dir_ / "link");
  using layer::desktop::getResourceValue;
  EXPECT_EQ(getResourceValue(file.ref, layer::desktop::kNSURLFileSizeKey), integer(12));
  EXPECT_EQ(getResourceValue(file.ref, layer::desktop::kNSURLNameKey), PropertyList("take 1 #ä.wav"));
  EXPECT_EQ(getResourceValue(file.ref, layer::desktop::kNSURLIsRegularFileKey), PropertyList(true));
  EXPECT_EQ(getResourceValue(file.ref, layer::desktop::kNSURLIsHiddenKey), PropertyList(false));
  EXPECT_EQ(getResourceValue(folder.ref, layer::desktop::kNSURLIsDirectoryKey), PropertyList(true));
  EXPECT_EQ(getResourceValue(folder.ref, layer::desktop::kNSURLIsHiddenKey), PropertyList(true));
  // A folder has a size in lstat, but the key gives no value for it.
  EXPECT_FALSE(getResourceValue(folder.ref, layer::desktop::kNSURLFileSizeKey).has_value());
  EXPECT_EQ(getResourceValue(link.ref, layer::desktop::kNSURLIsSymbolicLinkKey), PropertyList(true));
  // The link points to a regular file, so true here would mean that the link had been followed.
  EXPECT_EQ(getResourceValue(link.ref, layer::desktop::kNSURLIsRegularFileKey), PropertyList(false));
  std::optional<PropertyList> modified = getResourceValue(file.ref, layer::desktop::kNSURLContentModificationDateKey);
  ASSERT_TRUE(modified && modified->kind() == PropertyList::Kind::date);
  // Dates count from the start of 2001, and 978307200 is the number of seconds from 1970 to then.
  // The minute of tolerance covers a slow run.
  EXPECT_NEAR(modified->dateValue().secondsSinceReferenceDate + 978307200.0, static_cast<double>(time(nullptr)), 60);

  EXPECT_FALSE(layer::desktop::setResourceValue(file.ref, integer(1), layer::desktop::kNSURLFileSizeKey));
  EXPECT_EQ(getResourceValue(file.ref, layer::desktop::kNSURLFileSizeKey), integer(12));
  char names[256];
  // listxattr gives the total length of the names, so 0 means that the file has no attribute at
  // all.
  EXPECT_EQ(listxattr(file_.c_str(), names, sizeof names), 0) << "a read-only key left an attribute";
}

TEST_F(UrlResourceValues, UnusableUrlsGiveNothingAndChangeNothing) {
  // Three ways to fail: a scheme other than file, a file that does not exist, and a file URL that
  // names another host.
  for (std::string text :
       {std::string("http://example.com/a.wav"), layer::foundation::fileURLText((dir_ / "gone").string()),
        std::string("file://otherhost/tmp/a")}) {
    SCOPED_TRACE(text);
    Url url(text);
    ASSERT_NE(url.ref, nullptr);
    std::error_code error;
    EXPECT_FALSE(layer::desktop::getResourceValue(url.ref, "k", &error).has_value());
    EXPECT_TRUE(error);
    EXPECT_FALSE(layer::desktop::setResourceValue(url.ref, integer(1), "k", &error));
    EXPECT_TRUE(error);
    // The name could be cut from the URL's text, but a file that cannot be reached has none.
    EXPECT_FALSE(layer::desktop::getResourceValue(url.ref, layer::desktop::kNSURLNameKey).has_value());
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  EXPECT_FALSE(layer::desktop::getResourceValue(nullptr, "k").has_value());
}

// Many threads on one file at once (libplist writing and reading, the tag
// codec, the attribute calls): each gets back what it wrote to its own key,
// and every read of the shared tags is one thread's list, whole.
TEST_F(UrlResourceValues, ManyThreadsWriteAndReadOneFileAtOnce) {
  constexpr int kThreads = 16, kRounds = 40;
  auto tagsOf = [](int t) {
    return list({PropertyList("thread " + std::to_string(t)), PropertyList("a, b"), PropertyList("Gr\u00fcn")});
  };
  // Each thread writes only its own slot, so no lock is needed; the slots are read after the
  // joins.
  std::vector<std::string> problems(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      Url url = urlOf(file_);
      const std::string own = "com.example.thread" + std::to_string(t);
      for (int round = 0; round < kRounds && problems[t].empty(); ++round) {
        // Unique to thread and round, as kRounds is below 1000: thread 3 in round 7 stores 3007. A
        // stale value or another thread's would show.
        const PropertyList value = list({integer(t * 1000 + round), PropertyList(own)});
        if (!layer::desktop::setResourceValue(url.ref, value, own) ||
            !layer::desktop::setResourceValue(url.ref, tagsOf(t), layer::desktop::kNSURLTagNamesKey)) {
          problems[t] = "a write failed in round " + std::to_string(round);
        } else if (layer::desktop::getResourceValue(url.ref, own) != value) {
          problems[t] = "its own value in round " + std::to_string(round);
        } else {
          std::optional<PropertyList> tags = layer::desktop::getResourceValue(url.ref, layer::desktop::kNSURLTagNamesKey);
          bool someThreads = false;
          // Another thread may have replaced the tags since this one's write, so any thread's list
          // will do. A missing value skips the loop and counts as a problem.
          for (int other = 0; other < kThreads && tags; ++other) someThreads = someThreads || *tags == tagsOf(other);
          if (!someThreads) problems[t] = "tags that no thread wrote in round " + std::to_string(round);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
}

}  // namespace

/*
 * Checks the reading of Java preference trees, from single folder names to whole nodes. The first
 * test pins the translation of names in both directions. The others share a fixture with a
 * temporary root and a UserDefaults on it: they lay out folders and prefs.xml files below that
 * root and look at what dictionaryForKey returns. Besides ordinary nodes they cover broken files,
 * symbolic links, very wide trees, external entities and parallel readers.
 */
#include "platform/foundation/user_defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/testing/temporary_directory.h"

using layer::foundation::PropertyList;
using layer::foundation::UserDefaults;

namespace {

// The DOCTYPE names an external DTD, so the tests built on this helper also show that entries are
// read without fetching it.
std::string prefsXml(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<!DOCTYPE map SYSTEM \"http://java.sun.com/dtd/preferences.dtd\">\n"
         "<map MAP_XML_VERSION=\"1.0\">\n" +
         entries + "</map>\n";
}

// Folder names as the JDK's java.util.prefs wrote them for these node names.
TEST(UserDefaultsTest, NodeFolderNamesMatchTheJdk) {
  // "a.b" and "x_y" are encoded because "." and "_" may not stay in a folder name, while a blank
  // may. "a.b" is six bytes in UTF-16 and fills eight characters without padding; the two Chinese
  // characters are four bytes, which leave one over and end in "==".
  struct Case {
    std::u16string node;
    std::string folder;
  } cases[] = {
      {u"JVMOptions", "JVMOptions"}, {u"sp ace", "sp ace"}, {u"a.b", "_!'%!.g\"i"},
      {u"x_y", "_!(g!|w\"5"},        {u"\u00fc", "_!>w="},  {u"\u4e2d\u6587", "_^i1lhw=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(UserDefaults::directoryNameForNode(c.node), c.folder);
    EXPECT_EQ(UserDefaults::nodeNameForDirectory(c.folder), c.node);
  }
  // The names with a "." are not plain, and a lone "_" holds no bytes. The longer ones starting
  // with "_" have a length after it that is no multiple of four: "!>w" has three characters.
  for (const char* notANode : {"", ".lock", "prefs.xml", "_", "_!>w", "_\xC3\xA9\xC3\xA9==", "_!>"}) {
    SCOPED_TRACE(notANode);
    EXPECT_FALSE(UserDefaults::nodeNameForDirectory(notANode));
  }
}

class UserDefaultsTreeTest : public ::testing::Test {
 protected:
  // Declared before defaults_, which is built from its path; being destroyed last, the folder also
  // outlives the reader.
  layer::testing::TemporaryDirectory root_{"user-defaults"};
  UserDefaults defaults_{root_.path().string()};
};

TEST_F(UserDefaultsTreeTest, ANodeHoldsItsEntriesAndItsChildren) {
  root_.write("org/example/app/prefs.xml", prefsXml("  <entry key=\"theme\" value=\"dark\"/>\n"));
  root_.write("org/example/app/JVMOptions/prefs.xml",
              prefsXml("  <entry key=\"heap\" value=\"-Xmx2g\"/>\n"
                       "  <entry key=\"odd\" value=\"a&amp;b &lt;&quot;&#233;&quot;&gt;\"/>\n"
                       "  <entry key=\"novalue\"/>\n"));
  // This is the folder name of the node "a.b", which the dictionary must list decoded, as "a.b/".
  root_.write("org/example/app/_!'%!.g\"i/prefs.xml", prefsXml("  <entry key=\"k\" value=\"v\"/>\n"));
  root_.write("org/example/app/JVMOptions/.lock", "");

  std::optional<PropertyList> node = defaults_.dictionaryForKey("/org/example/app/");
  // An ASSERT, since the lines below dereference the node and a failed EXPECT would carry on into
  // them.
  ASSERT_TRUE(node);
  EXPECT_EQ(node->objectForKey("theme")->stringValue(), "dark");
  const PropertyList* options = node->objectForKey("JVMOptions/");
  ASSERT_NE(options, nullptr);
  // Only "heap" and "odd" count: the entry without a value and the .lock file leave no trace.
  EXPECT_EQ(options->dictionaryValue().size(), 2u);
  EXPECT_EQ(options->objectForKey("heap")->stringValue(), "-Xmx2g");
  // The parser resolves the predefined entities and the character reference, where 233 is "é".
  EXPECT_EQ(options->objectForKey("odd")->stringValue(), "a&b <\"\u00e9\">");
  EXPECT_EQ(options->objectForKey("heap")->origin(), "user defaults /org/example/app/: JVMOptions/heap");
  ASSERT_NE(node->objectForKey("a.b/"), nullptr);
  EXPECT_EQ(node->objectForKey("a.b/")->objectForKey("k")->stringValue(), "v");
}

TEST_F(UserDefaultsTreeTest, NodeNamesInTheKeyAreEncoded) {
  root_.write("org/_!>w=/prefs.xml", prefsXml("<entry key=\"k\" value=\"v\"/>"));
  // The key carries the plain "ü"; the lookup has to arrive at the folder "_!>w=" by itself.
  std::optional<PropertyList> node = defaults_.dictionaryForKey("/org/\u00fc/");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->objectForKey("k")->stringValue(), "v");
}

TEST_F(UserDefaultsTreeTest, MissingNodesAreAbsentAndBrokenFilesEmpty) {
  root_.write("org/broken/prefs.xml", "<map><entry key=");
  // Well-formed XML with a fitting entry, but the root is not a map, so the entry must not be
  // picked up.
  root_.write("org/other/prefs.xml", "<?xml version=\"1.0\"?><list><entry key=\"k\" value=\"v\"/></list>");
  root_.write("org/file", "not a folder");
  EXPECT_FALSE(defaults_.dictionaryForKey("/org/missing/"));
  EXPECT_FALSE(defaults_.dictionaryForKey("/org/file/"));
  for (const char* key : {"/org/broken/", "/org/other/"}) {
    SCOPED_TRACE(key);
    std::optional<PropertyList> node = defaults_.dictionaryForKey(key);
    // The node exists because its folder does; the state of prefs.xml only decides about the
    // entries.
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->dictionaryValue().empty());
  }
}

// Two links to "." made a tree that grew without end; a link out of the tree
// would read nodes that are not the user's preferences.
TEST_F(UserDefaultsTreeTest, SymbolicLinksAreNoNodes) {
  root_.write("org/x/prefs.xml", prefsXml("<entry key=\"k\" value=\"v\"/>"));
  root_.write("elsewhere/prefs.xml", prefsXml("<entry key=\"outside\" value=\"1\"/>"));
  // A relative target is resolved from the folder that holds the link, so "a" and "b" both lead
  // back to org/x.
  std::filesystem::create_directory_symlink(".", root_.path() / "org/x/a");
  std::filesystem::create_directory_symlink(".", root_.path() / "org/x/b");
  std::filesystem::create_directory_symlink(root_.path() / "elsewhere", root_.path() / "org/x/out");
  std::optional<PropertyList> node = defaults_.dictionaryForKey("/org/x/");
  ASSERT_TRUE(node);
  // The one element is the entry "k"; a followed link would have added "a/", "b/" or "out/".
  EXPECT_EQ(node->dictionaryValue().size(), 1u);
  EXPECT_EQ(node->objectForKey("k")->stringValue(), "v");
}

TEST_F(UserDefaultsTreeTest, OneReadVisitsABoundedNumberOfNodes) {
  // Empty folders count as nodes even without a prefs.xml, so 1100 of them exceed the limit.
  for (int i = 0; i < 1100; ++i) std::filesystem::create_directories(root_.path() / "org/wide" / std::to_string(i));
  std::optional<PropertyList> node = defaults_.dictionaryForKey("/org/wide/");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->dictionaryValue().size(), 1023u);  // the node itself is the first of 1024
}

TEST_F(UserDefaultsTreeTest, ExternalEntitiesAreNotRead) {
  root_.write("secret", "top secret");
  // The entity refers to the file "secret" by an absolute file URL, so a parser that loaded
  // external entities would find it.
  root_.write("org/x/prefs.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE map [<!ENTITY s SYSTEM \"file://" +
                                     root_.path().string() +
                                     "/secret\">]>\n<map><entry key=\"k\" value=\"&s;\"/></map>");
  std::optional<PropertyList> node = defaults_.dictionaryForKey("/org/x/");
  ASSERT_TRUE(node);
  // Whether the entry is missing or holds some other text is left open; the file's content just
  // must not appear in it.
  if (const PropertyList* value = node->objectForKey("k")) {
    EXPECT_EQ(value->stringValue().find("secret"), std::string::npos);
  }
}

// Many threads read the tree at once, the parser's first use among them (a
// launcher reads it once, but the platform layer never says "one thread").
TEST_F(UserDefaultsTreeTest, ManyThreadsReadTheTreeAtOnce) {
  root_.write("org/example/app/prefs.xml", prefsXml("  <entry key=\"theme\" value=\"dark\"/>\n"));
  root_.write("org/example/app/JVMOptions/prefs.xml", prefsXml("  <entry key=\"heap\" value=\"-Xmx2g\"/>\n"));
  root_.write("org/broken/prefs.xml", "<map><entry key=");
  // The threads share defaults_ and only call its const method. Each writes only its own seen[t],
  // so the strings need no lock.
  constexpr int kThreads = 16;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        std::optional<PropertyList> app = defaults_.dictionaryForKey("/org/example/app/");
        std::optional<PropertyList> broken = defaults_.dictionaryForKey("/org/broken/");
        const PropertyList* options = app ? app->objectForKey("JVMOptions/") : nullptr;
        const PropertyList* heap = options ? options->objectForKey("heap") : nullptr;
        // The three parts are the child's entry, the node's own entry and the number of entries in
        // the broken node: 0 when it is there and empty, 99 when it is absent.
        std::string now = std::string(heap ? heap->stringValue() : "(none)") + " " +
                          app->objectForKey("theme")->stringValue() + " " +
                          std::to_string(broken ? broken->dictionaryValue().size() : 99);
        // The first round sets the text and later rounds must repeat it. After a difference the
        // stored text begins with "changed to", which no later result equals, so the failure stays
        // visible to the end.
        if (round == 0 || seen[t] == now) {
          seen[t] = now;
        } else {
          seen[t] = "changed to " + now;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Compared only after all joins, when no thread writes to seen any more.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], "-Xmx2g dark 0") << "thread " << t;
}

}  // namespace

#include "platform/desktop/spell_checker/dictionary_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace layer::desktop {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "dictionaries.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void addDictionary(const std::string& name) const {
    std::ofstream(path_ / (name + ".aff")) << "SET UTF-8\n";
    std::ofstream(path_ / (name + ".dic")) << "0\n";
  }

 private:
  fs::path path_;
};

TEST(LanguageName, ParsesThePlatformsSpellings) {
  struct Case {
    const char* name;
    const char* language;
    const char* region;
  } cases[] = {
      {"en_US", "en", "US"},
      {"en", "en", ""},
      {"de-AT", "de", "AT"},
      {"de_at.UTF-8@euro", "de", "AT"},
      {"zh-Hant-TW", "zh", "TW"},
      {"es-419", "es", "419"},
      {"EN", "en", ""},
      {"C", "c", ""},
      {"", "", ""},
      {"123", "", ""},
      {"en-x-private", "en", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageName parsed = parseLanguageName(c.name);
    EXPECT_EQ(parsed.language, c.language);
    EXPECT_EQ(parsed.region, c.region);
  }
}

// A folder of dictionaries and, for each name asked for, the one that serves it.
class BestDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr", "pt_BR", "pt_PT", "sv_FI"}) folder_.addDictionary(name);
    fs::create_symlink(folder_.path() / "de_DE.aff", folder_.path() / "de_CH.aff");
    fs::create_symlink(folder_.path() / "de_DE.dic", folder_.path() / "de_CH.dic");
  }

  struct Case {
    const char* wanted;
    const char* found;  // null: none
  };
  static constexpr Case kCases[] = {
      {"en_US", "en_US"}, {"en", "en_US"},          {"en-GB", "en_GB"}, {"en_AU", "en_US"}, {"EN_us", "en_US"},
      {"de-AT", "de_DE"}, {"de_CH.UTF-8", "de_CH"}, {"de", "de_DE"},    {"fr_CA", "fr"},    {"pt", "pt_PT"},
      {"sv", "sv_FI"},    {"xx", nullptr},          {"", nullptr},      {"C", nullptr},
  };

  // Every case, with failures named; returns how many failed.
  static int checkAll(const DictionaryCatalog& catalog) {
    int failures = 0;
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.wanted);
      std::optional<DictionaryFiles> files = catalog.find(c.wanted);
      if (c.found == nullptr) {
        EXPECT_FALSE(files.has_value());
        failures += files.has_value();
      } else if (!files) {
        ADD_FAILURE() << "nothing found";
        ++failures;
      } else {
        EXPECT_EQ(files->name, c.found);
        EXPECT_EQ(fs::path(files->dictionaryPath).filename(), std::string(c.found) + ".dic");
        failures += files->name != c.found;
      }
    }
    return failures;
  }

  TemporaryFolder folder_;
};

TEST_F(BestDictionary, FindsTheBestInstalledDictionary) {
  DictionaryCatalog catalog({folder_.path().string()});
  checkAll(catalog);
}

TEST_F(BestDictionary, OneCatalogServesManyThreadsAtOnce) {
  const DictionaryCatalog catalog({folder_.path().string()});
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        failures += checkAll(catalog);
        failures += catalog.names().size() != 8;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(DictionaryCatalog, EarlierFoldersWinAndIncompletePairsAreSkipped) {
  TemporaryFolder first, second;
  first.addDictionary("en_US");
  second.addDictionary("en_US");
  second.addDictionary("de_DE");
  std::ofstream(first.path() / "it_IT.aff") << "SET UTF-8\n";  // no .dic beside it
  DictionaryCatalog catalog({first.path().string(), "/nonexistent/folder", second.path().string()});

  EXPECT_EQ(fs::path(catalog.find("en_US")->affixPath).parent_path(), first.path());
  EXPECT_EQ(fs::path(catalog.find("de")->affixPath).parent_path(), second.path());
  EXPECT_FALSE(catalog.find("it").has_value());
  EXPECT_EQ(catalog.names(), (std::vector<std::string>{"de_DE", "en_US"}));
}

TEST(DictionaryCatalog, StandardFoldersPutDicpathFirst) {
  setenv("DICPATH", "/one:/two", 1);
  std::vector<std::string> folders = DictionaryCatalog::standardFolders();
  unsetenv("DICPATH");
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/one");
  EXPECT_EQ(folders[1], "/two");
  EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/hunspell"), folders.end());
}

}  // namespace
}  // namespace layer::desktop

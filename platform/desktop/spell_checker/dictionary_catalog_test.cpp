#include "platform/desktop/spell_checker/dictionary_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

TEST(DictionaryCatalog, FindsTheBestInstalledDictionary) {
  TemporaryFolder folder;
  for (const char* name : {"en_US", "en_GB", "de_DE", "fr", "pt_BR", "pt_PT", "sv_FI"}) folder.addDictionary(name);
  fs::create_symlink(folder.path() / "de_DE.aff", folder.path() / "de_CH.aff");
  fs::create_symlink(folder.path() / "de_DE.dic", folder.path() / "de_CH.dic");
  DictionaryCatalog catalog({folder.path().string()});

  struct Case {
    const char* wanted;
    const char* found;  // null: none
  } cases[] = {
      {"en_US", "en_US"}, {"en", "en_US"},          {"en-GB", "en_GB"}, {"en_AU", "en_US"}, {"EN_us", "en_US"},
      {"de-AT", "de_DE"}, {"de_CH.UTF-8", "de_CH"}, {"de", "de_DE"},    {"fr_CA", "fr"},    {"pt", "pt_PT"},
      {"sv", "sv_FI"},    {"xx", nullptr},          {"", nullptr},      {"C", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    std::optional<DictionaryFiles> files = catalog.find(c.wanted);
    if (c.found == nullptr) {
      EXPECT_FALSE(files.has_value());
    } else {
      ASSERT_TRUE(files.has_value());
      EXPECT_EQ(files->name, c.found);
      EXPECT_EQ(fs::path(files->dictionaryPath).filename(), std::string(c.found) + ".dic");
    }
  }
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

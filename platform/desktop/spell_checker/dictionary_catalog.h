// The Hunspell dictionaries installed on this machine, and which one serves a
// language name as the desktop platform spells it ("en_US", "en", "de-AT",
// "de_DE.UTF-8"). A dictionary is a pair NAME.aff + NAME.dic in one folder; the
// folders are searched in order and the first pair of a name wins.
//
//   DictionaryCatalog catalog(DictionaryCatalog::standardFolders());
//   if (auto files = catalog.find("de-AT")) open(files->affixPath, files->dictionaryPath);
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layer::desktop {

struct DictionaryFiles {
  std::string name;  // the file stem, e.g. "de_DE"
  std::string affixPath;
  std::string dictionaryPath;
};

class DictionaryCatalog {
 public:
  // Scans the folders once; folders that do not exist are skipped.
  explicit DictionaryCatalog(const std::vector<std::string>& folders);

  // The folders the system's dictionaries live in: each entry of DICPATH
  // first, then the user's and the system's data folders (hunspell and
  // myspell below each, /usr/share/myspell/dicts as well).
  static std::vector<std::string> standardFolders();

  // The best dictionary for a language name: the exact language and region,
  // else the bare language, else the language's home region ("de" -> de_DE,
  // "en" -> en_US), else the first installed region of that language.
  std::optional<DictionaryFiles> find(std::string_view languageName) const;

  // Names of all dictionaries found, sorted.
  std::vector<std::string> names() const;

 private:
  std::optional<DictionaryFiles> byName(const std::string& name) const;

  // Keyed by the lower-case stem, so "EN_us" finds en_US.
  std::map<std::string, DictionaryFiles> dictionaries_;
};

// "de-AT" / "de_at.UTF-8@euro" -> language "de", region "AT". Script subtags
// ("zh-Hant-TW") are dropped. The language is empty when the name has none.
struct LanguageName {
  std::string language;
  std::string region;
};
LanguageName parseLanguageName(std::string_view name);

}  // namespace layer::desktop

#include "platform/desktop/spell_checker/dictionary_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace layer::desktop {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

std::vector<std::string> splitPathList(const char* list) {
  std::vector<std::string> parts;
  if (list == nullptr) return parts;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    if (!part.empty()) parts.emplace_back(part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return parts;
}

bool isAlpha(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool isRegion(std::string_view text) {
  // ISO 3166 letters or a UN M.49 number ("es_419").
  if (text.size() == 2) return isAlpha(text);
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

LanguageName parseLanguageName(std::string_view name) {
  // POSIX locale names carry an encoding and a modifier after the language.
  name = name.substr(0, std::min(name.find('.'), name.find('@')));
  LanguageName result;
  size_t index = 0;
  while (!name.empty()) {
    const size_t end = name.find_first_of("-_");
    std::string_view part = name.substr(0, end);
    if (index == 0) {
      if (!isAlpha(part) || part.size() > 3) return {};
      result.language = lower(part);
    } else if (isRegion(part)) {
      result.region = upper(part);
      break;
    } else if (part.size() != 4) {
      break;  // a variant or private-use subtag: the language alone decides
    }
    ++index;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return result;
}

DictionaryCatalog::DictionaryCatalog(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  for (const std::string& folder : folders) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) continue;
    for (const fs::directory_entry& entry : it) {
      const fs::path& path = entry.path();
      if (path.extension() != ".aff") continue;
      fs::path dictionary = path;
      dictionary.replace_extension(".dic");
      // A link to a dictionary counts as the dictionary (de_CH -> de_DE).
      if (!fs::is_regular_file(path, error) || !fs::is_regular_file(dictionary, error)) continue;
      const std::string stem = path.stem().string();
      dictionaries_.try_emplace(lower(stem), DictionaryFiles{stem, path.string(), dictionary.string()});
    }
  }
}

std::vector<std::string> DictionaryCatalog::standardFolders() {
  std::vector<std::string> bases;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && *dataHome != '\0') {
    bases.emplace_back(dataHome);
  } else if (home != nullptr && *home != '\0') {
    bases.push_back(std::string(home) + "/.local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::vector<std::string> systemBases =
      splitPathList(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
  bases.insert(bases.end(), systemBases.begin(), systemBases.end());

  std::vector<std::string> folders = splitPathList(std::getenv("DICPATH"));
  for (const std::string& base : bases) {
    folders.push_back(base + "/hunspell");
    folders.push_back(base + "/myspell");
    folders.push_back(base + "/myspell/dicts");
  }
  // Debian's own folders even when XDG_DATA_DIRS leaves /usr/share out.
  folders.emplace_back("/usr/share/hunspell");
  folders.emplace_back("/usr/share/myspell");
  folders.emplace_back("/usr/share/myspell/dicts");

  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (std::string& folder : folders) {
    if (seen.insert(folder).second) unique.push_back(std::move(folder));
  }
  return unique;
}

std::optional<DictionaryFiles> DictionaryCatalog::byName(const std::string& name) const {
  auto it = dictionaries_.find(lower(name));
  if (it == dictionaries_.end()) return std::nullopt;
  return it->second;
}

std::optional<DictionaryFiles> DictionaryCatalog::find(std::string_view languageName) const {
  const LanguageName wanted = parseLanguageName(languageName);
  if (wanted.language.empty()) return std::nullopt;
  if (!wanted.region.empty()) {
    if (auto exact = byName(wanted.language + "_" + wanted.region)) return exact;
  }
  if (auto bare = byName(wanted.language)) return bare;
  // The region a bare language most often means where it is not its own name.
  static const std::map<std::string, std::string> kHomeRegions = {
      {"en", "US"}, {"da", "DK"}, {"el", "GR"}, {"sv", "SE"}, {"cs", "CZ"}, {"uk", "UA"}, {"he", "IL"},
      {"ja", "JP"}, {"ko", "KR"}, {"nb", "NO"}, {"nn", "NO"}, {"et", "EE"}, {"sl", "SI"}, {"ca", "ES"},
      {"pt", "PT"}, {"zh", "CN"}, {"vi", "VN"}, {"hi", "IN"}, {"ar", "SA"}, {"sr", "RS"}, {"ga", "IE"}};
  auto home = kHomeRegions.find(wanted.language);
  const std::string homeRegion = home != kHomeRegions.end() ? home->second : upper(wanted.language);
  if (auto homeDictionary = byName(wanted.language + "_" + homeRegion)) return homeDictionary;
  const std::string prefix = wanted.language + "_";
  auto first = dictionaries_.lower_bound(prefix);
  if (first != dictionaries_.end() && first->first.compare(0, prefix.size(), prefix) == 0) return first->second;
  return std::nullopt;
}

std::vector<std::string> DictionaryCatalog::names() const {
  std::vector<std::string> result;
  for (const auto& [key, files] : dictionaries_) result.push_back(files.name);
  return result;
}

}  // namespace layer::desktop

/*
 * Finds the folder of an application bundle, loads its information dictionary once, and looks up
 * resources and translated strings below it. bundleForExecutable() derives the folder and hands it
 * to the constructor, which keeps either the dictionary or the exception that reading it gave. A
 * damaged Info.plist therefore surfaces in infoDictionary() and the methods built on it, while
 * path and string lookups go on working. Both lookups walk an ordered candidate list and read the
 * environment and the disk anew on each call, so a changed locale changes the answers of an
 * existing bundle.
 */
#include "platform/foundation/bundle/bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/bundle/strings_table.h"
#include "platform/foundation/file_manager/file_manager.h"
#include "platform/foundation/property_list/property_list_limits.h"

namespace layer::foundation {

namespace {

// A lone "/" is kept, so the root folder does not become an empty path: "/a//" gives "/a" and "//"
// gives "/".
std::string dropTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string runningExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0)
      throw Exception(kGenericException, std::string("the executable's path cannot be read: ") + strerror(errno));
    // readlink() cuts a long target silently and writes no terminator, so a result that fills the
    // buffer may be incomplete: 256 bytes read into 256 lead to another try with 512.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const char* localeName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

Bundle::Bundle(std::string path) : path_(dropTrailingSlashes(std::move(path))) {
  const FileManager& files = FileManager::defaultManager();
  if (!files.fileExistsAtPath(infoPlistPath())) return;  // no Info.plist: an empty dictionary
  try {
    info_ = readPropertyListFile(infoPlistPath(), "Info.plist");
    if (info_.kind() != PropertyList::Kind::dictionary) {
      // info_ still holds the value of the wrong kind here; infoDictionary() tests infoError_
      // first, so callers do not see it.
      infoError_ = Exception(kInvalidArgumentException, "Info.plist does not hold a dictionary");
    }
  } catch (const Exception& e) {
    infoError_ = e;
  }
}

Bundle Bundle::bundleForExecutable(const std::string& executablePath) {
  std::string folder = parentOf(executablePath);
  // /x/My.app/Contents/MacOS/launcher passes both tests and gives /x/My.app; /x/bin/launcher fails
  // them and gives /x/bin.
  bool inBundle = lastComponent(folder) == "MacOS" && lastComponent(parentOf(folder)) == "Contents";
  Bundle bundle(inBundle ? parentOf(parentOf(folder)) : folder);
  bundle.executablePath_ = executablePath;
  return bundle;
}

const Bundle& Bundle::mainBundle() {
  // The language initializes this once even when threads race. If the path cannot be read, the
  // exception leaves it uninitialized and the next call tries again.
  static const Bundle bundle = bundleForExecutable(runningExecutablePath());
  return bundle;
}

const PropertyList& Bundle::infoDictionary() const {
  if (infoError_) throw *infoError_;
  return info_;
}

const PropertyList* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
  return infoDictionary().objectForKey(key);
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  const PropertyList* identifier = objectForInfoDictionaryKey("CFBundleIdentifier");
  if (!identifier) return std::nullopt;
  return identifier->stringValue();
}

std::vector<std::string> Bundle::preferredLocalizations() {
  std::vector<std::string> names;
  // A repeated name keeps its first place: "en_US" gives en_US, en-US, en, Base, because the later
  // "en" is already listed.
  auto add = [&](std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  if (const char* locale = localeName()) {
    std::string name = locale;
    name = name.substr(0, name.find_first_of(".@"));  // drop the encoding and the modifier
    if (name != "C" && name != "POSIX") {
      add(name);
      size_t underscore = name.find('_');
      if (underscore != std::string::npos) {
        add(name.substr(0, underscore) + "-" + name.substr(underscore + 1));
        add(name.substr(0, underscore));
      }
    }
  }
  add("en");
  add("Base");
  return names;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
  const std::string file = type.empty() ? name : name + "." + type;
  std::vector<std::string> candidates{resourcePath() + "/" + file};
  for (const std::string& language : preferredLocalizations()) {
    candidates.push_back(resourcePath() + "/" + language + ".lproj/" + file);
  }
  for (const std::string& path : candidates) {
    if (FileManager::defaultManager().fileExistsAtPath(path)) return path;
  }
  return std::nullopt;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::optional<std::string>& table) const {
  const std::string file = table.value_or("Localizable") + ".strings";
  std::vector<std::string> candidates;
  for (const std::string& language : preferredLocalizations()) {
    candidates.push_back(resourcePath() + "/" + language + ".lproj/" + file);
  }
  // The shared table comes last here, whereas pathForResource() tries the unlocalized folder
  // first.
  candidates.push_back(resourcePath() + "/" + file);
  for (const std::string& path : candidates) {
    std::optional<std::string> bytes = FileManager::defaultManager().contentsAtPath(path, kPropertyListMaxFileBytes);
    if (!bytes) continue;
    std::optional<StringsTable> strings = parseStringsTable(*bytes);
    if (!strings) continue;
    // A table without the key does not end the search, so a half-translated "de" table is
    // completed from "en".
    auto found = strings->find(key);
    if (found != strings->end()) return found->second;
  }
  return value.empty() ? key : value;
}

}  // namespace layer::foundation

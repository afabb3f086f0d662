// An application bundle: a folder laid out as
//
//   Name.app/Contents/Info.plist          the information dictionary (XML or binary)
//   Name.app/Contents/MacOS/<executable>  the executable and the native libraries
//   Name.app/Contents/PlugIns/            built-in plug-ins (a bundled Java runtime)
//   Name.app/Contents/Resources/<language>.lproj/Localizable.strings
//
// The main bundle is the one that holds the running executable: the folder two
// levels above the executable's own folder when that folder is Contents/MacOS
// (found through /proc/self/exe, so the working directory does not matter);
// otherwise the executable's folder itself, with an empty information
// dictionary. Bundles are immutable once made and may be shared by threads.
//
//   const Bundle& bundle = Bundle::mainBundle();
//   if (const PropertyList* name = bundle.objectForInfoDictionaryKey("JVMMainClassName"))
//     use(name->stringValue());
//   std::string reason = bundle.localizedStringForKey("JRELoadError", "", std::nullopt);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/property_list/property_list.h"

namespace layer::foundation {

class Bundle {
 public:
  // The bundle of the running executable, found on first use. Raises
  // kGenericException when the executable's path cannot be read.
  static const Bundle& mainBundle();

  // The bundle whose folder is `path` (absolute; a trailing "/" is dropped).
  explicit Bundle(std::string path);

  // The bundle that holds the executable at `executablePath`, by the rule above.
  static Bundle bundleForExecutable(const std::string& executablePath);

  // The bundle's folder: absolute, without a trailing "/".
  const std::string& bundlePath() const { return path_; }
  // The executable this bundle was found from; empty for a bundle made from a path.
  const std::string& executablePath() const { return executablePath_; }
  std::string builtInPlugInsPath() const { return path_ + "/Contents/PlugIns"; }
  std::string resourcePath() const { return path_ + "/Contents/Resources"; }
  std::string infoPlistPath() const { return path_ + "/Contents/Info.plist"; }

  // The information dictionary with its values as stored. Empty when there is
  // no Info.plist; raises kInvalidArgumentException when there is one that
  // cannot be read or is not a property list holding a dictionary.
  const PropertyList& infoDictionary() const;
  // The stored value, or null when the key is absent. Raises as infoDictionary().
  const PropertyList* objectForInfoDictionaryKey(std::string_view key) const;
  // CFBundleIdentifier; nullopt when absent. Raises when it is not a string.
  std::optional<std::string> bundleIdentifier() const;

  // The string for `key` in the strings table `table` ("Localizable" when
  // nullopt) of the first of preferredLocalizations() that has one, then of
  // the table beside the .lproj folders. When no table has the key: `value`
  // when it is not empty, otherwise the key itself. Never raises.
  std::string localizedStringForKey(const std::string& key, const std::string& value,
                                    const std::optional<std::string>& table) const;

  // The path of the resource `name` with the extension `type` (none when
  // empty): Contents/Resources/name.type, else the first of the
  // preferredLocalizations() folders that holds it. Folders count (a help book
  // is one). Nullopt when no copy exists.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

  // The .lproj names tried, most preferred first: from the user's locale
  // (LC_ALL, then LC_MESSAGES, then LANG: "de_DE.UTF-8" gives de_DE, de-DE, de),
  // then "en" and "Base".
  static std::vector<std::string> preferredLocalizations();

 private:
  std::string path_;
  std::string executablePath_;
  PropertyList info_;
  std::optional<Exception> infoError_;  // raised on every use of the dictionary
};

}  // namespace layer::foundation

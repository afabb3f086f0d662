#include "launcher/launch_configuration.h"

#include <unistd.h>

#include "launcher/launch_error.h"
#include "platform/foundation/file_manager/file_manager.h"
#include "platform/foundation/standard_paths/standard_paths.h"

namespace launcher {

using layer::foundation::Bundle;
using layer::foundation::Exception;
using layer::foundation::FileManager;
using layer::foundation::PropertyList;

namespace {

constexpr std::string_view kAppRoot = "$APP_ROOT";

// The string of an option value, raising when it is no option: a value
// without its leading "-" would become the main class, or the main class's
// first argument, when the runtime reads the vector.
const std::string& optionValue(const PropertyList& option) {
  const std::string& text = option.stringValue();
  if (text.empty() || text[0] != '-') {
    throw Exception(layer::foundation::kInvalidArgumentException,
                    option.origin() + " is not a Java option: it does not start with \"-\"");
  }
  return text;
}

// Each string of an array value, with "$APP_ROOT" replaced; empty when absent.
// `options`: every string must be an option.
std::vector<std::string> stringsReplacingAppRoot(const PropertyList* array, const std::string& bundlePath,
                                                 bool options) {
  std::vector<std::string> strings;
  if (!array) return strings;
  for (const PropertyList& item : array->arrayValue())
    strings.push_back(replacingAppRoot(options ? optionValue(item) : item.stringValue(), bundlePath));
  return strings;
}

// A Java class name: identifiers (a letter, "_" or "$", then those or digits;
// any non-ASCII character counts as a letter) joined by "." or "/".
bool isJavaClassName(const std::string& name) {
  auto isStart = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
  };
  bool atStart = true;
  for (unsigned char c : name) {
    if (atStart) {
      if (!isStart(c)) return false;
      atStart = false;
    } else if (c == '.' || c == '/') {
      atStart = true;
    } else if (!isStart(c) && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  return !atStart;
}

// The first user folder for `directory`; a lookup that finds none raises, as
// taking the first element of an empty list does.
std::string userFolder(layer::foundation::NSSearchPathDirectory directory, const char* what) {
  std::vector<std::string> paths =
      layer::foundation::NSSearchPathForDirectoriesInDomains(directory, layer::foundation::NSUserDomainMask, true);
  if (paths.empty()) {
    throw Exception(layer::foundation::kRangeException,
                    std::string("The user's ") + what + " folder cannot be found: the home folder is unknown");
  }
  return paths.front();
}

std::string classPathOption(const Bundle& bundle) {
  const std::string javaFolder = bundle.bundlePath() + "/Contents/Java";
  std::string option = "-Djava.class.path=" + javaFolder + "/Classes";
  std::optional<std::vector<std::string>> names = FileManager::defaultManager().contentsOfDirectoryAtPath(javaFolder);
  if (!names) raiseLaunchError(bundle, kJavaDirectoryNotFound);
  for (const std::string& name : *names) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".jar") != 0) continue;
    if (name.find(':') != std::string::npos) raiseLaunchError(bundle, kJarNameContainsColon);
    option += ":" + javaFolder + "/" + name;
  }
  return option;
}

// JVMDefaultOptions, with the user's values for the identifiers of the
// override node's JVMOptions/ entry put over them (new identifiers added).
// Child nodes of that node are no options: java.util.prefs makes them for
// node("JVMOptions").node("extra"), and an empty folder is one.
std::vector<std::string> defaultOptions(const Bundle& bundle, const layer::foundation::UserDefaults& userDefaults) {
  const PropertyList* defaults = bundle.objectForInfoDictionaryKey("JVMDefaultOptions");
  if (!defaults) return {};  // the user's defaults are not read at all
  PropertyList::Dictionary merged = defaults->dictionaryValue();
  if (std::optional<std::string> identifier = bundle.bundleIdentifier()) {
    std::optional<PropertyList> overrides = userDefaults.dictionaryForKey(userOverrideKey(*identifier));
    if (overrides && overrides->kind() == PropertyList::Kind::dictionary) {
      if (const PropertyList* userOptions = overrides->objectForKey("JVMOptions/")) {
        for (const auto& [optionIdentifier, value] : userOptions->dictionaryValue()) {
          if (value.kind() != PropertyList::Kind::dictionary) merged.insert_or_assign(optionIdentifier, value);
        }
      }
    }
  }
  std::vector<std::string> options;
  for (const auto& entry : merged) options.push_back(replacingAppRoot(optionValue(entry.second), bundle.bundlePath()));
  return options;
}

}  // namespace

std::string replacingAppRoot(std::string text, const std::string& bundlePath) {
  for (size_t at = text.find(kAppRoot); at != std::string::npos; at = text.find(kAppRoot, at + bundlePath.size())) {
    text.replace(at, kAppRoot.size(), bundlePath);
  }
  return text;
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
  std::string base = path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  size_t start = component.find_first_not_of('/');
  if (start == std::string::npos) return base;
  std::string tail = component.substr(start);
  while (!tail.empty() && tail.back() == '/') tail.pop_back();
  if (base.empty()) return tail;
  return base == "/" ? base + tail : base + "/" + tail;
}

void changeWorkingDirectory(const Bundle& bundle) {
  const PropertyList* configured = bundle.objectForInfoDictionaryKey("WorkingDirectory");
  std::string folder = configured ? replacingAppRoot(configured->stringValue(), bundle.bundlePath())
                                  : layer::foundation::NSHomeDirectory();
  // On failure the process stays where it was started, and the launch goes on.
  int ignored = chdir(folder.c_str());
  (void)ignored;
}

std::string userOverrideKey(const std::string& bundleIdentifier) {
  std::string key = bundleIdentifier;
  for (char& c : key) {
    if (c == '.') c = '/';
  }
  return "/" + key + "/";
}

LaunchConfiguration readLaunchConfiguration(const Bundle& bundle, const layer::foundation::UserDefaults& userDefaults) {
  using namespace layer::foundation;
  LaunchConfiguration configuration;
  const std::string& bundlePath = bundle.bundlePath();

  const PropertyList* mainClassName = bundle.objectForInfoDictionaryKey("JVMMainClassName");
  if (!mainClassName) raiseLaunchError(bundle, kMainClassNameRequired);
  configuration.mainClassName = mainClassName->stringValue();
  if (!isJavaClassName(configuration.mainClassName)) {
    throw Exception(kInvalidArgumentException, mainClassName->origin() + " is not a Java class name");
  }

  // ":" separates class path entries, so a bundle path holding one cannot be expressed.
  if (bundlePath.find(':') != std::string::npos) raiseLaunchError(bundle, kBundlePathContainsColon);

  configuration.classPathOption = classPathOption(bundle);
  configuration.libraryPathOption = "-Djava.library.path=" + bundlePath + "/Contents/MacOS";
  configuration.options = stringsReplacingAppRoot(bundle.objectForInfoDictionaryKey("JVMOptions"), bundlePath, true);
  configuration.defaultOptions = defaultOptions(bundle, userDefaults);
  configuration.arguments =
      stringsReplacingAppRoot(bundle.objectForInfoDictionaryKey("JVMArguments"), bundlePath, false);

  const std::string library = userFolder(NSLibraryDirectory, "Library");
  configuration.libraryDirectoryOption = "-DLibraryDirectory=" + library;
  bool isDirectory = false;
  bool sandboxed = FileManager::defaultManager().fileExistsAtPath(library + "/Containers", &isDirectory) && isDirectory;
  configuration.sandboxEnabledOption = std::string("-DSandboxEnabled=") + (sandboxed ? "true" : "false");
  configuration.documentsDirectoryOption = "-DDocumentsDirectory=" + userFolder(NSDocumentDirectory, "Documents");
  configuration.applicationSupportDirectoryOption =
      "-DApplicationSupportDirectory=" + userFolder(NSApplicationSupportDirectory, "Application Support");
  configuration.cachesDirectoryOption = "-DCachesDirectory=" + userFolder(NSCachesDirectory, "Caches");
  return configuration;
}

}  // namespace launcher

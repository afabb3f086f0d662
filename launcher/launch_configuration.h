// The launch configuration: everything the Java runtime is started with, read
// from the bundle's Info.plist, its folders, the user's defaults and the user's
// standard folders. The steps run in the order of the launch (see launch.h);
// each reads only what it needs, so a setting a step does not use can never
// stop the launch.
//
// Info.plist keys: WorkingDirectory (string), JVMRunPrivileged (any value; its
// presence counts), JVMRuntime (string), JVMMainClassName (string), JVMOptions
// (array of strings), JVMDefaultOptions (dictionary of strings, overridable by
// the user), JVMArguments (array of strings). "$APP_ROOT" stands for the
// bundle's path in WorkingDirectory, the options, the default options and the
// arguments, and nowhere else.
//
// What would change the meaning of the runtime's argument vector is refused:
// an option (from Info.plist or the user's override) that does not start with
// "-", a main class name that is no Java class name, a jar name holding the
// class path separator ":".
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/bundle/bundle.h"
#include "platform/foundation/user_defaults/user_defaults.h"

namespace launcher {

struct LaunchConfiguration {
  std::string classPathOption;                    // -Djava.class.path=JAVA/Classes:JAVA/a.jar...
  std::string libraryPathOption;                  // -Djava.library.path=BUNDLE/Contents/MacOS
  std::string libraryDirectoryOption;             // -DLibraryDirectory=...
  std::string documentsDirectoryOption;           // -DDocumentsDirectory=...
  std::string applicationSupportDirectoryOption;  // -DApplicationSupportDirectory=...
  std::string cachesDirectoryOption;              // -DCachesDirectory=...
  std::string sandboxEnabledOption;               // -DSandboxEnabled=true|false
  std::vector<std::string> options;               // JVMOptions, in order
  std::vector<std::string> defaultOptions;        // JVMDefaultOptions merged with the user's, by identifier
  std::string mainClassName;                      // JVMMainClassName, verbatim
  std::vector<std::string> arguments;             // JVMArguments, in order
};

// Every occurrence of "$APP_ROOT" in text replaced by bundlePath.
std::string replacingAppRoot(std::string text, const std::string& bundlePath);

// `path` and `component` joined with exactly one "/".
std::string appendingPathComponent(const std::string& path, const std::string& component);

// Changes to WorkingDirectory (or the home folder). A failure is ignored.
void changeWorkingDirectory(const layer::foundation::Bundle& bundle);

// The key of the user's override node for a bundle identifier: "/a/b/c/" for a.b.c.
std::string userOverrideKey(const std::string& bundleIdentifier);

// The pieces after the runtime has been found. Raises, in this order, the
// launch errors MainClassNameRequired, BundlePathContainsColon,
// JavaDirectoryNotFound and JarNameContainsColon, and a platform exception
// naming the value for a value of the wrong type, a main class name that is no
// Java class name or an option without its "-", or for a standard folder that
// cannot be found.
LaunchConfiguration readLaunchConfiguration(const layer::foundation::Bundle& bundle,
                                            const layer::foundation::UserDefaults& userDefaults);

}  // namespace launcher

// Launch errors: the fatal problems the launcher reports itself. Each is a
// platform exception named "JavaLaunchError" whose reason is the bundle's
// localized string for its key (the key itself when the bundle has none).
#pragma once

#include "platform/foundation/bundle/bundle.h"

namespace launcher {

inline constexpr const char* kJavaLaunchError = "JavaLaunchError";

// The error keys, in the order in which the launch checks them.
inline constexpr const char* kJRELoadError = "JRELoadError";
inline constexpr const char* kMainClassNameRequired = "MainClassNameRequired";
inline constexpr const char* kBundlePathContainsColon = "BundlePathContainsColon";
inline constexpr const char* kJavaDirectoryNotFound = "JavaDirectoryNotFound";
// A jar name in the Java folder holds ":", which would split it into two class
// path entries, the second relative to the working directory.
inline constexpr const char* kJarNameContainsColon = "JarNameContainsColon";

[[noreturn]] void raiseLaunchError(const layer::foundation::Bundle& bundle, const char* key);

}  // namespace launcher

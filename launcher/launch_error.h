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

[[noreturn]] void raiseLaunchError(const layer::foundation::Bundle& bundle, const char* key);

}  // namespace launcher

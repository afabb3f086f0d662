/*
 * Turns an error key into the thrown exception whose reason main shows in its alert.
 */
#include "launcher/launch_error.h"

namespace launcher {

void raiseLaunchError(const layer::foundation::Bundle& bundle, const char* key) {
  throw layer::foundation::Exception(kJavaLaunchError, bundle.localizedStringForKey(key, "", std::nullopt));
}

}  // namespace launcher

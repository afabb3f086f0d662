/*
 * Encodes the characters that a URL may not hold, then lets the strict parser judge the result.
 */
#include "platform/foundation/core_foundation/ns_url.h"

namespace layer::foundation {

CFURLRef URLWithString(CFStringRef string) {
  if (string == nullptr) return nullptr;
  return URLWithString(utf8(string));
}

CFURLRef URLWithString(const std::string& utf8Text) { return createURL(percentEncodeInvalidCharacters(utf8Text)); }

}  // namespace layer::foundation

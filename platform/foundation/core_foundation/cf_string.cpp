/*
 * Keeps a copy of UTF-16 units behind the CF reference count and converts it to and from UTF-8 for
 * C++ callers.
 */
#include "platform/foundation/core_foundation/cf_string.h"

#include "common/unicode/utf.h"

struct __CFString : __CFType {
  std::u16string units;
};

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  // A null pointer with a length of 0 passes and gives an empty string.
  if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
  auto* s = new __CFString;
  if (numChars > 0) s->units.assign(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
  return s;
}

CFIndex CFStringGetLength(CFStringRef string) { return string ? static_cast<CFIndex>(string->units.size()) : 0; }

namespace layer::foundation {

const std::u16string& characters(CFStringRef string) {
  // Static, because the function returns a reference that must outlive the call when string is
  // null.
  static const std::u16string empty;
  return string ? string->units : empty;
}

std::string utf8(CFStringRef string) { return unicode::utf16ToUtf8(characters(string)); }

CFStringRef createString(const std::string& text) {
  auto* s = new __CFString;
  s->units = unicode::utf8ToUtf16(text);
  return s;
}

}  // namespace layer::foundation

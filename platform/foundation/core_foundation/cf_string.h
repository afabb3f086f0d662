// CFString: an immutable string of UTF-16 code units.
//
//   CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, chars, length);
//   std::string utf8 = layer::foundation::utf8(s);
//   CFRelease(s);
#pragma once

#include <string>

#include "platform/foundation/core_foundation/cf_base.h"

struct __CFString;
typedef const __CFString* CFStringRef;

// A new string with a copy of `numChars` code units; null when chars is null
// and numChars > 0 or numChars < 0.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFIndex CFStringGetLength(CFStringRef string);

namespace layer::foundation {

// The code units of a CFString.
const std::u16string& characters(CFStringRef string);
// Its UTF-8 form (unpaired surrogates become U+FFFD).
std::string utf8(CFStringRef string);
// A new CFString from UTF-8 text (the caller releases it).
CFStringRef createString(const std::string& utf8);

}  // namespace layer::foundation

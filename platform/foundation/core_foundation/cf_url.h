// CFURL: a parsed absolute URL (RFC 3986). Only complete URLs with a scheme
// are accepted, without a base; a file URL names a local path after its
// percent-escapes are decoded.
//
//   CFURLRef url = CFURLCreateWithString(kCFAllocatorDefault, text, nullptr);
//   if (url == nullptr) ...;                       // not a URL
//   std::optional<std::string> path = layer::foundation::fileSystemPath(url);
//   CFRelease(url);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/core_foundation/cf_string.h"

struct __CFURL;
typedef const __CFURL* CFURLRef;

// A new URL, or null when the string is not an absolute URL: no scheme, a
// character outside RFC 3986's set, or a broken percent-escape. baseURL must be
// null (relative resolution is not offered).
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// The URL's text, owned by the URL.
CFStringRef CFURLGetString(CFURLRef url);

namespace layer::foundation {

// A URL from UTF-8 text, under the same rules (the caller releases it).
CFURLRef createURL(const std::string& text);
// The URL's scheme in lower case ("file", "http", ...).
std::string scheme(CFURLRef url);
// The URL's text as UTF-8.
std::string urlText(CFURLRef url);
// For a file URL with an empty or "localhost" authority: the decoded path.
// Nothing for other URLs, or when the path would hold a NUL byte.
std::optional<std::string> fileSystemPath(CFURLRef url);
// Percent-decodes text; nothing when an escape is broken.
std::optional<std::string> percentDecode(const std::string& text);
// RFC 3986 percent-encoding of UTF-8 text: the unreserved characters and
// those in `alsoKeep` stay, every other byte becomes %XX.
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});
// The text with every byte that may not stand in a URL percent-encoded (a
// space, a control, a byte of a non-ASCII character, one of "<>\"\\^`{|}", a '%'
// that does not start an escape); the other characters and the escapes stay.
std::string percentEncodeInvalidCharacters(std::string_view text);
// Percent-encodes a local path into a file URL ("file:///a%20b").
std::string fileURLText(const std::string& path);

}  // namespace layer::foundation

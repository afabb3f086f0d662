/*
 * Checks and splits absolute URLs, and converts between URL text and local paths. Creation goes
 * through parse, which refuses bad text before it allocates anything, so a URL object holds only
 * well-formed escapes. The parts stay percent-encoded until fileSystemPath decodes them, which
 * keeps an encoded '/' or '?' from being taken for a delimiter during the split. The encoding
 * helpers work on plain text and produce input that the parser can accept.
 */
#include "platform/foundation/core_foundation/cf_url.h"

#include <cctype>

struct __CFURL : __CFType {
  // Holds one reference, which the destructor releases; parse leaves it null and
  // CFURLCreateWithString fills it.
  CFStringRef string = nullptr;
  std::string text;
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::string authority;  // still encoded
  std::string path;       // still encoded
  ~__CFURL() override { CFRelease(string); }
};

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// RFC 3986: unreserved, gen-delims, sub-delims and '%'.
bool isUrlCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
      return true;
    default:
      return false;
  }
}

void appendEscape(std::string& out, unsigned char byte) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Expects a digit that isHex has accepted: 'C' gives 2 + 10 = 12.
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Returns a URL without its CFString, or null. The scheme is checked before the remaining
// characters.
__CFURL* parse(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return nullptr;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return nullptr;
  // The first colon may belong to a path, as in "a/b:c"; the '/' before it then fails here.
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return nullptr;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isUrlCharacter(text[i])) return nullptr;
    // An escape needs two digits after the '%', so "%4" at the end of the text is refused by the
    // length test before the digits are read.
    if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return nullptr;
  }
  auto* url = new __CFURL;
  url->text = text;
  for (size_t i = 0; i < colon; ++i)
    url->scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  std::string rest = text.substr(colon + 1);
  // The query and fragment are cut off first, so a '/' inside them cannot be taken for the start
  // of the path. They survive only in text.
  size_t end = rest.find_first_of("?#");
  std::string hier = rest.substr(0, end);
  if (hier.rfind("//", 0) == 0) {
    url->hasAuthority = true;
    // The search starts behind the two slashes: "//localhost/tmp/x" has its next slash at 11,
    // giving the authority "localhost" (9 characters) and the path "/tmp/x".
    size_t slash = hier.find('/', 2);
    url->authority = hier.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    url->path = slash == std::string::npos ? "" : hier.substr(slash);
  } else {
    url->path = hier;
  }
  return url;
}

}  // namespace

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  if (URLString == nullptr || baseURL != nullptr) return nullptr;
  __CFURL* url = parse(layer::foundation::utf8(URLString));
  if (url == nullptr) return nullptr;
  // Retained only after parsing succeeded, so the failure return has no reference to give back.
  url->string = static_cast<CFStringRef>(CFRetain(URLString));
  return url;
}

CFStringRef CFURLGetString(CFURLRef url) { return url ? url->string : nullptr; }

namespace layer::foundation {

CFURLRef createURL(const std::string& text) {
  CFStringRef s = createString(text);
  CFURLRef url = CFURLCreateWithString(kCFAllocatorDefault, s, nullptr);
  // A created URL holds its own reference by now; after a failure this release destroys the
  // string.
  CFRelease(s);
  return url;
}

std::string scheme(CFURLRef url) { return url ? url->scheme : std::string(); }

std::string urlText(CFURLRef url) { return url ? url->text : std::string(); }

std::optional<std::string> percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    // Each escape yields one byte, not one character: "%C3" gives 12 * 16 + 3 = 195, and "%C3%A9"
    // together form one UTF-8 character.
    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  return out;
}

std::optional<std::string> fileSystemPath(CFURLRef url) {
  if (url == nullptr || url->scheme != "file") return std::nullopt;
  if (url->hasAuthority && !url->authority.empty() && url->authority != "localhost") return std::nullopt;
  if (url->path.empty() || url->path[0] != '/') return std::nullopt;
  std::optional<std::string> path = percentDecode(url->path);
  // Checked after decoding, since "%00" turns into a NUL only there, and a C file call would end
  // the path at it.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  // A directory URL ends with '/'; the path does not, except the root.
  while (path->size() > 1 && path->back() == '/') path->pop_back();
  return path;
}

std::string percentEncode(std::string_view text, std::string_view alsoKeep) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    // NUL is escaped even when alsoKeep contains it.
    if (unreserved || (c != 0 && alsoKeep.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::string percentEncodeInvalidCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only a '%' with two hex digits behind it stays. In "100%.wav" it becomes "%25", while "%20"
    // is not encoded a second time.
    const bool escape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
    if (c == '%' ? escape : isUrlCharacter(c)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// The path should start with '/', which supplies the third slash; otherwise its first component
// would be read back as the authority.
std::string fileURLText(const std::string& path) { return "file://" + percentEncode(path, "/"); }

}  // namespace layer::foundation

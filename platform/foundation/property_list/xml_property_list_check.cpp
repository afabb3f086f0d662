#include "platform/foundation/property_list/xml_property_list_check.h"

#include "platform/foundation/property_list/property_list_limits.h"

namespace layer::foundation {

namespace {

// "&#0;", "&#x0;" and their forms with more zeros, starting at `at` (an "&").
bool isNulReference(std::string_view bytes, size_t at) {
  size_t i = at + 1;
  if (i >= bytes.size() || bytes[i] != '#') return false;
  ++i;
  if (i < bytes.size() && (bytes[i] == 'x' || bytes[i] == 'X')) ++i;
  const size_t digits = i;
  while (i < bytes.size() && bytes[i] == '0') ++i;
  return i > digits && i < bytes.size() && bytes[i] == ';';
}

}  // namespace

std::optional<std::string> xmlPropertyListProblem(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::string(kPropertyListNulReason);
  uint64_t elements = 0;  // start tags; an upper bound on the objects and keys
  for (size_t at = bytes.find_first_of("&<"); at != std::string_view::npos; at = bytes.find_first_of("&<", at + 1)) {
    if (bytes[at] == '&') {
      if (isNulReference(bytes, at)) return std::string(kPropertyListNulReason);
    } else if (at + 1 < bytes.size() && bytes[at + 1] != '/' && bytes[at + 1] != '!' && bytes[at + 1] != '?') {
      if (++elements > kPropertyListMaxObjects + 1)  // the <plist> element holds no value itself
        return "it holds more than " + std::to_string(kPropertyListMaxObjects) + " objects";
    }
  }
  return std::nullopt;
}

}  // namespace layer::foundation

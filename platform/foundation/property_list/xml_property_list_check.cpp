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

bool startsWith(std::string_view bytes, size_t at, std::string_view prefix) {
  return bytes.substr(at, prefix.size()) == prefix;
}

// The name of a container element at `at` (just after "<" or "</"), followed
// by the end of the name.
bool isContainerName(std::string_view bytes, size_t at) {
  for (std::string_view name : {"array", "dict", "plist"}) {
    if (!startsWith(bytes, at, name)) continue;
    const size_t end = at + name.size();
    if (end < bytes.size() && (bytes[end] == '>' || bytes[end] == '/' || bytes[end] == ' ' || bytes[end] == '\t' ||
                               bytes[end] == '\r' || bytes[end] == '\n'))
      return true;
  }
  return false;
}

// Whether the start tag at `at` (its "<") closes itself: "/>" ends it and no
// quote comes before, so that no attribute value can hide the real end. The
// search stops at the next "<", which no tag holds, so a document of
// unfinished tags takes linear time.
bool closesItself(std::string_view bytes, size_t at) {
  const size_t end = bytes.find_first_of("<>", at + 1);
  if (end == std::string_view::npos || bytes[end] != '>') return false;
  const std::string_view tag = bytes.substr(at, end - at);
  return tag.back() == '/' && tag.find_first_of("\"'") == std::string_view::npos;
}

// Where the markup at `at` that holds no elements ends: comments, processing
// instructions, CDATA sections, the document type declaration with its
// internal subset. At least as far as any reader skips it.
size_t endOfSkippedMarkup(std::string_view bytes, size_t at) {
  auto after = [&](std::string_view terminator, size_t from) {
    const size_t found = bytes.find(terminator, from);
    return found == std::string_view::npos ? bytes.size() : found + terminator.size();
  };
  if (startsWith(bytes, at, "<!--")) return after("-->", at + 4);
  if (startsWith(bytes, at, "<?")) return after("?>", at + 2);
  if (startsWith(bytes, at, "<![CDATA[")) return after("]]>", at + 9);
  const size_t close = bytes.find('>', at);
  const size_t subset = bytes.substr(0, close == std::string_view::npos ? bytes.size() : close).find('[', at);
  if (subset != std::string_view::npos) return after("]>", subset);
  return close == std::string_view::npos ? bytes.size() : close + 1;
}

class XmlScan {
 public:
  explicit XmlScan(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::string> run() {
    if (bytes_.find('\0') != std::string_view::npos) return std::string(kPropertyListNulReason);
    for (size_t at = bytes_.find_first_of("&<"); at != std::string_view::npos; at = bytes_.find_first_of("&<", at)) {
      if (bytes_[at] == '&') {
        if (isNulReference(bytes_, at)) return std::string(kPropertyListNulReason);
        ++at;
      } else if (at + 1 < bytes_.size() && (bytes_[at + 1] == '!' || bytes_[at + 1] == '?')) {
        // Nothing in it closes an element; an element opened in it (should a
        // reader not skip it) still counts.
        const size_t end = endOfSkippedMarkup(bytes_, at);
        for (size_t inner = bytes_.find('<', at + 1); inner < end; inner = bytes_.find('<', inner + 1)) {
          if (std::optional<std::string> problem = startTag(inner)) return problem;
        }
        at = end;
      } else if (at + 1 < bytes_.size() && bytes_[at + 1] == '/') {
        if (isContainerName(bytes_, at + 2) && depth_ > 0) --depth_;
        at += 2;
      } else {
        if (std::optional<std::string> problem = startTag(at)) return problem;
        ++at;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> startTag(size_t at) {
    if (at + 1 >= bytes_.size() || bytes_[at + 1] == '/' || bytes_[at + 1] == '!' || bytes_[at + 1] == '?')
      return std::nullopt;
    if (++elements_ > kPropertyListMaxObjects + 1)  // the <plist> element holds no value itself
      return "it holds more than " + std::to_string(kPropertyListMaxObjects) + " objects";
    if (isContainerName(bytes_, at + 1) && !closesItself(bytes_, at)) {
      if (++depth_ > kPropertyListMaxDepth + 1)  // the <plist> element around the top value
        return "it is nested more than " + std::to_string(kPropertyListMaxDepth) + " levels deep";
    }
    return std::nullopt;
  }

  std::string_view bytes_;
  uint64_t elements_ = 0;  // start tags: an upper bound on the objects and keys
  int depth_ = 0;          // containers open, never fewer than a reader has open
};

}  // namespace

std::optional<std::string> xmlPropertyListProblem(std::string_view bytes) { return XmlScan(bytes).run(); }

}  // namespace layer::foundation

/*
 * Reads and writes the resource values of the file a URL names. Both entry points first resolve
 * the URL to a path, and the key then decides where the value lives. Read-only keys are answered
 * from statx and the file's name, tags are kept as text in a shared attribute, and other keys hold
 * a binary property list in an extended attribute named after the key. A read that returns nothing
 * with a cleared error means that the file has no such value; a set error means that the read
 * failed.
 */
#include "platform/desktop/url_resources/url_resource_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/desktop/url_resources/property_list_writer.h"
#include "platform/desktop/url_resources/xdg_tags.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

constexpr const char* kTagsAttribute = "user.xdg.tags";

// Keep this list in step with readOnlyValue: a key listed here without a branch there reads as
// having no value.
bool isReadOnlyKey(const std::string& key) {
  for (const char* readOnly :
       {kNSURLNameKey, kNSURLFileSizeKey, kNSURLIsDirectoryKey, kNSURLIsRegularFileKey, kNSURLIsSymbolicLinkKey,
        kNSURLIsHiddenKey, kNSURLContentModificationDateKey, kNSURLCreationDateKey}) {
    if (key == readOnly) return true;
  }
  return false;
}

// A caller that wants no details passes null; number 0 clears an earlier error.
void setError(std::error_code* error, int number) {
  if (error != nullptr) *error = number == 0 ? std::error_code() : std::error_code(number, std::generic_category());
}

// The whole attribute, or nothing with errno set (ENODATA when it is absent).
std::optional<std::string> readAttribute(const std::string& path, const char* name) {
  // A call with size 0 asks for the current length and the second call fetches the bytes. The
  // attribute can change between the two, so the result is cut to what was really read.
  for (;;) {
    ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew in between; ask again
  }
}

// Trailing slashes do not count: "/a/b//" gives "b". The root stays "/" instead of becoming empty,
// and a path without a slash is returned whole.
std::string lastPathComponent(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos || p.size() == 1 ? p : p.substr(slash + 1));
}

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Second 978307201 with 500000000 nanoseconds becomes 1.5.
PropertyList dateOf(const struct statx_timestamp& t) {
  return PropertyList(PropertyList::Date{static_cast<double>(t.tv_sec) - kSecondsFrom1970To2001 + t.tv_nsec / 1e9});
}

std::optional<PropertyList> decodeStoredValue(const std::string& bytes) {
  try {
    // A stored string holding a NUL reads as its text up to the NUL, as the
    // platform's C-string form of it does.
    return layer::foundation::propertyListFromBytes(bytes, "resource value",
                                                    layer::foundation::NulInStrings::cutShort);
  } catch (const layer::foundation::Exception&) {
    // Malformed bytes become an empty result, which getResourceValue reports as EILSEQ.
    return std::nullopt;
  }
}

std::optional<PropertyList> readOnlyValue(const std::string& path, const std::string& key, std::error_code* error) {
  struct statx st {};
  // A symbolic link is described itself, not its target; otherwise the symbolic link key could
  // never be true.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    setError(error, errno);
    return std::nullopt;
  }
  setError(error, 0);
  const std::string name = lastPathComponent(path);
  if (key == kNSURLNameKey) return PropertyList(name);
  if (key == kNSURLIsHiddenKey) return PropertyList(name.size() > 1 && name[0] == '.');
  if (key == kNSURLIsDirectoryKey) return PropertyList(S_ISDIR(st.stx_mode));
  if (key == kNSURLIsRegularFileKey) return PropertyList(S_ISREG(st.stx_mode));
  if (key == kNSURLIsSymbolicLinkKey) return PropertyList(S_ISLNK(st.stx_mode));
  if (key == kNSURLFileSizeKey) {
    // A directory has no file size: nothing is returned, with the error already cleared.
    if (S_ISDIR(st.stx_mode)) return std::nullopt;
    return PropertyList(static_cast<std::int64_t>(st.stx_size));
  }
  if (key == kNSURLContentModificationDateKey) return dateOf(st.stx_mtime);
  // Not every file system records a creation time; the mask tells whether this one supplied it.
  if (key == kNSURLCreationDateKey && (st.stx_mask & STATX_BTIME) != 0) return dateOf(st.stx_btime);
  return std::nullopt;
}

std::optional<std::string> pathOf(CFURLRef url, std::error_code* error) {
  std::optional<std::string> path = url ? layer::foundation::fileSystemPath(url) : std::nullopt;
  if (!path || path->empty()) {
    setError(error, EINVAL);
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::string> attributeNameForKey(const std::string& key) {
  // A NUL would end the name early in the C calls, so the key "a\0b" would reach the attribute
  // "user.a".
  if (key.empty() || key.find('\0') != std::string::npos || isReadOnlyKey(key)) return std::nullopt;
  if (key == kNSURLTagNamesKey) return std::string(kTagsAttribute);
  return "user." + key;
}

std::optional<PropertyList> getResourceValue(CFURLRef url, const std::string& key, std::error_code* error) {
  std::optional<std::string> path = pathOf(url, error);
  if (!path) return std::nullopt;
  // This must come before attributeNameForKey, which gives no name for read-only keys and would
  // turn them into EINVAL.
  if (isReadOnlyKey(key)) return readOnlyValue(*path, key, error);
  std::optional<std::string> attribute = attributeNameForKey(key);
  if (!attribute) {
    setError(error, EINVAL);
    return std::nullopt;
  }
  std::optional<std::string> bytes = readAttribute(*path, attribute->c_str());
  if (!bytes) {
    // errno still holds the failure from readAttribute, so no other call may come between.
    setError(error, errno == ENODATA ? 0 : errno);  // an absent attribute is simply no value
    return std::nullopt;
  }
  setError(error, 0);
  if (key == kNSURLTagNamesKey) {
    // Some programs store the text with its C terminator.
    while (!bytes->empty() && bytes->back() == '\0') bytes->pop_back();
    PropertyList::Array tags;
    for (std::string& tag : parseXdgTags(*bytes)) tags.emplace_back(std::move(tag));
    return PropertyList(std::move(tags));
  }
  std::optional<PropertyList> value = decodeStoredValue(*bytes);
  if (!value) setError(error, EILSEQ);
  return value;
}

bool setResourceValue(CFURLRef url, const PropertyList& value, const std::string& key, std::error_code* error) {
  std::optional<std::string> path = pathOf(url, error);
  if (!path) return false;
  if (isReadOnlyKey(key)) {
    setError(error, EPERM);
    return false;
  }
  std::optional<std::string> attribute = attributeNameForKey(key);
  if (!attribute) {
    setError(error, EINVAL);
    return false;
  }
  std::string bytes;
  if (key == kNSURLTagNamesKey) {
    if (value.kind() != PropertyList::Kind::array) {
      setError(error, EINVAL);
      return false;
    }
    std::vector<std::string> tags;
    // Every tag is checked before anything is written, so one element that is not a string leaves
    // the stored tags as they were.
    for (const PropertyList& tag : value.arrayValue()) {
      if (tag.kind() != PropertyList::Kind::string) {
        setError(error, EINVAL);
        return false;
      }
      tags.push_back(tag.stringValue());
    }
    bytes = formatXdgTags(tags);
  } else {
    bytes = binaryPropertyListData(value);
  }
  // One setxattr replaces the attribute whole: a reader sees the old value or
  // the new one, never a mix.
  if (setxattr(path->c_str(), attribute->c_str(), bytes.data(), bytes.size(), 0) != 0) {
    // For example ENOTSUP, when the file system has no extended attributes.
    setError(error, errno);
    return false;
  }
  setError(error, 0);
  return true;
}

}  // namespace layer::desktop

// NSURL's resource values for file URLs: getResourceValue:forKey:error: and
// setResourceValue:forKey:error:, kept with the file in extended attributes so
// that they travel with it and other programs can see them.
//
//   CFURLRef url = layer::foundation::createURL("file:///home/me/take%201.wav");
//   setResourceValue(url, PropertyList(PropertyList::Array{PropertyList("Drums")}), kNSURLTagNamesKey);
//   std::optional<PropertyList> tags = getResourceValue(url, kNSURLTagNamesKey);
//   CFRelease(url);
//
// Where each key lives:
// - kNSURLTagNamesKey: the tag names, in `user.xdg.tags` (see xdg_tags.h),
//   which file managers read and write; an array of strings.
// - the read-only keys below: answered from lstat(2)/statx(2) and the file's
//   name, never stored; writing one fails and changes nothing.
// - any other key K: `user.K`, holding the value as a binary property list, so
//   that a number reads back as a number and an array as an array.
// Only user.* attributes that belong to the key are touched.
//
// The URL must be a file URL; its path is percent-decoded. Symbolic links are
// followed for stored values (Linux keeps no user attributes on links) and not
// for the read-only keys, which describe the link itself.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/foundation/property_list/property_list.h"

namespace layer::desktop {

using layer::foundation::PropertyList;

inline constexpr const char* kNSURLTagNamesKey = "NSURLTagNamesKey";
inline constexpr const char* kNSURLNameKey = "NSURLNameKey";                      // string
inline constexpr const char* kNSURLFileSizeKey = "NSURLFileSizeKey";              // integer (bytes), not for folders
inline constexpr const char* kNSURLIsDirectoryKey = "NSURLIsDirectoryKey";        // boolean
inline constexpr const char* kNSURLIsRegularFileKey = "NSURLIsRegularFileKey";    // boolean
inline constexpr const char* kNSURLIsSymbolicLinkKey = "NSURLIsSymbolicLinkKey";  // boolean
inline constexpr const char* kNSURLIsHiddenKey = "NSURLIsHiddenKey";              // boolean: the name starts with '.'
inline constexpr const char* kNSURLContentModificationDateKey = "NSURLContentModificationDateKey";  // date
inline constexpr const char* kNSURLCreationDateKey = "NSURLCreationDateKey";  // date, where the file system keeps it

// The extended attribute that holds a stored key, or nothing for a read-only
// key (or a key no attribute can be named after: empty, or holding a NUL).
std::optional<std::string> attributeNameForKey(const std::string& key);

// The value of `key` for the file at `url`. Nothing when the file has no
// value for the key (then `error` is clear) or when it cannot be read: not a
// file URL, no such file, a file system without extended attributes (ENOTSUP),
// a stored value that is not a property list (then `error` says why).
std::optional<PropertyList> getResourceValue(CFURLRef url, const std::string& key, std::error_code* error = nullptr);

// Stores `value` for `key`; false, with nothing changed, when it cannot:
// a read-only key, a tag list that is not an array of strings, not a file URL,
// no such file, no extended attributes there (`error` ENOTSUP: FAT, for one),
// a value larger than the file system holds (E2BIG above 64 KiB, ENOSPC where
// ext4 has no room in the file's block), no right to write. The value there
// was, if any, stays.
bool setResourceValue(CFURLRef url, const PropertyList& value, const std::string& key,
                      std::error_code* error = nullptr);

}  // namespace layer::desktop

// Resource values as binary property lists (bplist00), the form in which a
// typed value is kept in a file's extended attribute.
//
//   std::string bytes = encodeBinaryPropertyList(ResourceValue(42));
//   std::optional<ResourceValue> back = decodeBinaryPropertyList(bytes);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/url_resources/resource_value.h"

namespace layer::desktop {

// The binary property list of `value`. A value of kind Other encodes as an
// empty dictionary.
std::string encodeBinaryPropertyList(const ResourceValue& value);
// The value in `bytes`; nothing when they are not a well-formed binary
// property list. Dictionaries and UIDs come back as kind Other.
std::optional<ResourceValue> decodeBinaryPropertyList(std::string_view bytes);

}  // namespace layer::desktop

// A property list as a binary property list document (bplist00), the form in
// which a typed resource value is kept in an extended attribute. Reading it
// back is propertyListFromBytes (platform/foundation/property_list).
//
//   std::string bytes = binaryPropertyListData(PropertyList(std::int64_t{42}));
#pragma once

#include <string>

#include "platform/foundation/property_list/property_list.h"

namespace layer::desktop {

std::string binaryPropertyListData(const layer::foundation::PropertyList& value);

}  // namespace layer::desktop

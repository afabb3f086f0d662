// Property-list values read as NSNumber reads them: integers, reals and
// booleans are all numbers.
//
//   if (isNumber(value)) use(intValue(value));
#pragma once

#include <cstdint>

#include "platform/foundation/property_list/property_list.h"

namespace layer::desktop {

bool isNumber(const layer::foundation::PropertyList& value);

// NSNumber's intValue: an integer keeps its low 32 bits, a real is cut towards
// zero (saturated at the int range, NaN gives 0), a boolean is 0 or 1. Only
// for numbers.
int32_t intValue(const layer::foundation::PropertyList& number);

}  // namespace layer::desktop

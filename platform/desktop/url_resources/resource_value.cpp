/*
 * Reads the number in a ResourceValue as a 32-bit int, trying boolean, then integer, then real.
 */
#include "platform/desktop/url_resources/resource_value.h"

#include <cmath>
#include <limits>

namespace layer::desktop {

int32_t ResourceValue::intValue() const {
  if (isBoolean()) return boolean() ? 1 : 0;
  if (isInteger()) return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integer())));
  // Any other kind ends up here, where std::get throws std::bad_variant_access; hence the need to
  // ask isNumber first.
  const double r = real();
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace layer::desktop

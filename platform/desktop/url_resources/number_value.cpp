/*
 * Tells which property-list kinds count as numbers and turns such a value into a 32-bit int, with
 * a rule for each kind.
 */
#include "platform/desktop/url_resources/number_value.h"

#include <cmath>
#include <limits>

namespace layer::desktop {

using layer::foundation::PropertyList;

bool isNumber(const PropertyList& value) {
  const PropertyList::Kind kind = value.kind();
  return kind == PropertyList::Kind::integer || kind == PropertyList::Kind::real || kind == PropertyList::Kind::boolean;
}

int32_t intValue(const PropertyList& number) {
  if (number.kind() == PropertyList::Kind::boolean) return number.boolValue() ? 1 : 0;
  if (number.kind() == PropertyList::Kind::integer) {
    // The unsigned steps drop the high bits: 4294967297 gives 1 and 4294967295 gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number.integerValue())));
  }
  const double r = number.realValue();
  // NaN fails both comparisons below, and converting it or an out-of-range real to int is
  // undefined, so these tests must precede the cast.
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace layer::desktop

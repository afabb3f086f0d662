// Fuzzes both property-list readers, binary and XML, with the checks that run
// before libplist: whatever the bytes, reading ends in a value or a platform
// exception, within the time and memory limits the test gives (a document
// that nests, repeats or loops without bound would break them). A value read
// never holds more than the bounds allow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/property_list/property_list.h"
#include "platform/foundation/property_list/property_list_limits.h"

namespace {

using layer::foundation::PropertyList;

// Values and the deepest level below `value` (which is at `depth`).
uint64_t countValues(const PropertyList& value, int depth, int* deepest) {
  if (depth > *deepest) *deepest = depth;
  uint64_t count = 1;
  if (value.kind() == PropertyList::Kind::array) {
    for (const PropertyList& item : value.arrayValue()) count += countValues(item, depth + 1, deepest);
  } else if (value.kind() == PropertyList::Kind::dictionary) {
    for (const auto& [key, item] : value.dictionaryValue()) {
      if (key.find('\0') != std::string::npos) __builtin_trap();
      count += 1 + countValues(item, depth + 1, deepest);
    }
  } else if (value.kind() == PropertyList::Kind::string && value.stringValue().find('\0') != std::string::npos) {
    __builtin_trap();
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    PropertyList value = layer::foundation::propertyListFromBytes(bytes, "fuzz");
    int deepest = 1;
    uint64_t values = countValues(value, 1, &deepest);
    if (deepest > layer::foundation::kPropertyListMaxDepth || values > layer::foundation::kPropertyListMaxObjects)
      __builtin_trap();
  } catch (const layer::foundation::Exception&) {
    // Not a property list, or one beyond the bounds: refused with a reason.
  }
  return 0;
}

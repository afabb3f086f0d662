// Fuzzes the text form of strings tables (the property-list form is libplist's).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/bundle/strings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto table = layer::foundation::parseStringsText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (table) {
    for (const auto& [key, value] : *table) {
      if (key.size() > size * 3 + 3 || value.size() > size * 3 + 3) __builtin_trap();  // no output from nowhere
    }
  }
  return 0;
}

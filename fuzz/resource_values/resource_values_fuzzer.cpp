// What a file's extended attributes may hold, written by any program: the tag
// text of user.xdg.tags and the property list of a typed value. Reading either
// must never crash; tag text must read the same after being written back, and
// a property list read must survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop/url_resources/property_list_writer.h"
#include "platform/desktop/url_resources/xdg_tags.h"
#include "platform/foundation/exception/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> tags = layer::desktop::parseXdgTags(bytes);
  if (layer::desktop::parseXdgTags(layer::desktop::formatXdgTags(tags)) != tags) __builtin_trap();

  try {
    layer::foundation::PropertyList value = layer::foundation::propertyListFromBytes(bytes, "fuzz");
    std::string written = layer::desktop::binaryPropertyListData(value);
    layer::foundation::propertyListFromBytes(written, "fuzz again");
  } catch (const layer::foundation::Exception&) {
    // Not a property list: the store reads no value.
  }
  return 0;
}

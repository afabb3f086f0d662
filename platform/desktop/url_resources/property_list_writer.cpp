/*
 * Writes a PropertyList as a binary property list. makeNode mirrors the value as a tree of
 * libplist nodes, and binaryPropertyListData holds the root of that tree while libplist serialises
 * it, copies the bytes into a string and then releases both.
 */
#include "platform/desktop/url_resources/property_list_writer.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace layer::desktop {

namespace {

using layer::foundation::PropertyList;

struct PlistFree {
  void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Returns a node that the caller must free or hand to a container. Arrays and dictionaries take
// over the nodes put into them, so the caller frees just the root.
plist_t makeNode(const PropertyList& value) {
  switch (value.kind()) {
    case PropertyList::Kind::string:
      return plist_new_string(value.stringValue().c_str());
    case PropertyList::Kind::integer:
      // libplist keeps every integer as 64 unsigned bits; negative ones are
      // written as 16-byte integers and read back as the same 64 bits.
      return plist_new_uint(static_cast<uint64_t>(value.integerValue()));
    case PropertyList::Kind::real:
      return plist_new_real(value.realValue());
    case PropertyList::Kind::boolean:
      return plist_new_bool(value.boolValue() ? 1 : 0);
    case PropertyList::Kind::date: {
      // These seconds already count from 2001, as libplist's dates do, so no shift is needed.
      // Rounding down leaves a fraction of zero or more: -1.5 becomes second -2 plus 500000
      // microseconds.
      const double seconds = value.dateValue().secondsSinceReferenceDate;
      double whole = std::floor(seconds);
      if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) whole = 0;
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(std::lround((seconds - whole) * 1e6)));
    }
    case PropertyList::Kind::data: {
      const PropertyList::Data& bytes = value.dataValue();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case PropertyList::Kind::array: {
      plist_t array = plist_new_array();
      for (const PropertyList& element : value.arrayValue()) plist_array_append_item(array, makeNode(element));
      return array;
    }
    case PropertyList::Kind::dictionary: {
      plist_t dictionary = plist_new_dict();
      for (const auto& [key, element] : value.dictionaryValue()) {
        plist_dict_set_item(dictionary, key.c_str(), makeNode(element));
      }
      return dictionary;
    }
  }
  // Reached when kind() gives a value that the switch does not list; it then becomes an empty
  // dictionary.
  return plist_new_dict();
}

}  // namespace

std::string binaryPropertyListData(const PropertyList& value) {
  PlistPtr root(makeNode(value));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &bytes, &length);
  std::string out(bytes ? bytes : "", bytes ? length : 0);
  // The buffer belongs to libplist's allocator and goes back through its own function, after the
  // copy above.
  plist_to_bin_free(bytes);
  return out;
}

}  // namespace layer::desktop

/*
 * Converts between ResourceValue and binary property lists by way of libplist's node tree.
 * Encoding builds the tree with makeNode, serialises it and copies the bytes out; decoding parses
 * the bytes into a tree and copies it into values with readNode. In both directions a PlistPtr
 * owns the root, and freeing the root frees the nodes below it.
 */
#include "platform/desktop/url_resources/property_list_codec.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace layer::desktop {

namespace {

struct PlistFree {
  void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Frees the buffers that libplist's string and data getters allocate for the caller.
struct MallocFree {
  void operator()(void* p) const noexcept { std::free(p); }
};

// Property-list dates count seconds from 2001-01-01 00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Builds the node for one value, calling itself for array elements. The caller owns the returned
// node until it is put into an array, which then owns it.
plist_t makeNode(const ResourceValue& value) {
  if (value.isBoolean()) return plist_new_bool(value.boolean() ? 1 : 0);
  // libplist keeps every integer as 64 unsigned bits and writes those above
  // INT64_MAX as 16-byte integers, which it reads back as the same 64 bits.
  if (value.isInteger()) return plist_new_uint(static_cast<uint64_t>(value.integer()));
  if (value.isReal()) return plist_new_real(value.real());
  if (value.isString()) return plist_new_string(value.string().c_str());
  if (value.isDate()) {
    double since2001 = value.date().secondsSince1970 - kSecondsFrom1970To2001;
    // Rounding down keeps the microseconds from going negative before 2001: -0.25 becomes second
    // -1 plus 750000 microseconds.
    double whole = std::floor(since2001);
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) whole = 0;
    auto micro = static_cast<int32_t>(std::lround((since2001 - whole) * 1e6));
    return plist_new_date(static_cast<int32_t>(whole), micro);
  }
  if (value.isData()) {
    const auto& bytes = value.data();
    return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  if (value.isArray()) {
    plist_t array = plist_new_array();
    for (const ResourceValue& element : value.array()) plist_array_append_item(array, makeNode(element));
    return array;
  }
  return plist_new_dict();
}

// Property lists from a file are not trusted: a nesting deeper than this is
// refused rather than followed.
constexpr int kMaxDepth = 64;

// Copies a node into a value. The root has depth 0 and each array adds one, so depth 64 is still
// read and 65 is refused.
std::optional<ResourceValue> readNode(plist_t node, int depth) {
  if (node == nullptr || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return ResourceValue(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // The same 64 bits read as signed again: -1 was stored as 2^64 - 1 and comes back as -1.
      return ResourceValue(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double r = 0;
      plist_get_real_val(node, &r);
      return ResourceValue(r);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      std::unique_ptr<char, MallocFree> owned(s);
      return ResourceValue(std::string(s ? s : ""));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return ResourceValue(ResourceValue::Date{sec + usec / 1e6 + kSecondsFrom1970To2001});
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      std::unique_ptr<char, MallocFree> owned(bytes);
      const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
      // The bytes are copied into the value before `owned` releases the buffer.
      return ResourceValue(bytes ? ResourceValue::Data(begin, begin + length) : ResourceValue::Data());
    }
    case PLIST_ARRAY: {
      ResourceValue::Array elements;
      const uint32_t count = plist_array_get_size(node);
      elements.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        std::optional<ResourceValue> element = readNode(plist_array_get_item(node, i), depth + 1);
        // One unreadable element makes the whole array unreadable, and so on up to the root, so no
        // partial list is returned.
        if (!element) return std::nullopt;
        elements.push_back(std::move(*element));
      }
      return ResourceValue(std::move(elements));
    }
    default:
      return ResourceValue();
  }
}

}  // namespace

std::string encodeBinaryPropertyList(const ResourceValue& value) {
  PlistPtr root(makeNode(value));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &bytes, &length);
  // The length is passed along because binary output holds NUL bytes; without a buffer the result
  // is an empty string.
  std::string out(bytes ? bytes : "", bytes ? length : 0);
  plist_to_bin_free(bytes);
  return out;
}

std::optional<ResourceValue> decodeBinaryPropertyList(std::string_view bytes) {
  // libplist takes a 32-bit length, and a larger size would be cut by the casts below.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (!plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) return std::nullopt;
  // Stays null when parsing fails, which readNode reports as nothing.
  plist_t node = nullptr;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  PlistPtr root(node);
  return readNode(root.get(), 0);
}

}  // namespace layer::desktop

/*
 * Turns the bytes of an XML or binary property list into a tree of PropertyList values and gives
 * typed access to them. A file is read under a size limit, its bytes are checked for their format,
 * libplist parses them, and a recursive conversion copies the result into values that no longer
 * depend on libplist. The checks must come before the parser, which can abort or exhaust the
 * process on a bad document. Each converted value carries its origin, a path such as "Info.plist:
 * JVMOptions[0]", which a failed typed access puts in its message.
 */
#include "platform/foundation/property_list/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/foundation/exception/exception.h"
#include "platform/foundation/file_manager/file_manager.h"
#include "platform/foundation/property_list/binary_property_list_check.h"
#include "platform/foundation/property_list/property_list_limits.h"
#include "platform/foundation/property_list/xml_property_list_check.h"

namespace layer::foundation {

// The article is part of each name because the text is put straight into a sentence. There is no
// default case, so a compiler's switch warning can point out a kind that is not handled.
const char* PropertyList::kindName(Kind kind) {
  switch (kind) {
    case Kind::string:
      return "a string";
    case Kind::integer:
      return "an integer";
    case Kind::real:
      return "a real number";
    case Kind::boolean:
      return "a boolean";
    case Kind::date:
      return "a date";
    case Kind::data:
      return "data";
    case Kind::array:
      return "an array";
    case Kind::dictionary:
      return "a dictionary";
  }
  return "an unknown value";
}

// Gives, for example, "Info.plist: heap is a string where an integer is expected". The accessors
// below have no return after calling this, so it must not come back.
void PropertyList::raiseWrongKind(Kind expected) const {
  std::string where = origin_.empty() ? std::string("a property list value") : origin_;
  throw Exception(kInvalidArgumentException,
                  where + " is " + kindName(kind()) + " where " + kindName(expected) + " is expected");
}

// The reference points into this value and holds only while the value lives unchanged.
const std::string& PropertyList::stringValue() const {
  if (auto* v = std::get_if<std::string>(&value_)) return *v;
  raiseWrongKind(Kind::string);
}
std::int64_t PropertyList::integerValue() const {
  if (auto* v = std::get_if<std::int64_t>(&value_)) return *v;
  raiseWrongKind(Kind::integer);
}
// Kinds are not converted into each other: an integer in the document raises here, even though it
// would fit a double.
double PropertyList::realValue() const {
  if (auto* v = std::get_if<double>(&value_)) return *v;
  raiseWrongKind(Kind::real);
}
bool PropertyList::boolValue() const {
  if (auto* v = std::get_if<bool>(&value_)) return *v;
  raiseWrongKind(Kind::boolean);
}
PropertyList::Date PropertyList::dateValue() const {
  if (auto* v = std::get_if<Date>(&value_)) return *v;
  raiseWrongKind(Kind::date);
}
const PropertyList::Data& PropertyList::dataValue() const {
  if (auto* v = std::get_if<Data>(&value_)) return *v;
  raiseWrongKind(Kind::data);
}
const PropertyList::Array& PropertyList::arrayValue() const {
  if (auto* v = std::get_if<Array>(&value_)) return *v;
  raiseWrongKind(Kind::array);
}
const PropertyList::Dictionary& PropertyList::dictionaryValue() const {
  if (auto* v = std::get_if<Dictionary>(&value_)) return *v;
  raiseWrongKind(Kind::dictionary);
}

// A missing key gives null, but a value that is not a dictionary raises. The pointer refers into
// this dictionary, so the caller must not keep it longer.
const PropertyList* PropertyList::objectForKey(std::string_view key) const {
  const Dictionary& entries = dictionaryValue();
  auto found = entries.find(std::string(key));
  return found == entries.end() ? nullptr : &found->second;
}

namespace {

// Freeing the root frees the whole tree, so only the root gets a handle; the nodes that convert()
// visits are borrowed.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// `why` is a clause that follows the colon, as in "Info.plist is not a valid property list: it is
// empty".
[[noreturn]] void raiseNotPropertyList(const std::string& documentName, const std::string& why) {
  throw Exception(kInvalidArgumentException, documentName + " is not a valid property list: " + why);
}

// Takes over a buffer that libplist allocated and frees it even if building the string throws.
// Null gives an empty string, which happens at the end of a dictionary.
std::string takeString(char* text) {
  std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
  return text ? std::string(text) : std::string();
}

// What a conversion may still allocate for strings, data and the origins of
// values: the origins grow with the depth, so a document of long keys nested
// deeply would otherwise take far more memory than its size.
class ConversionBudget {
 public:
  ConversionBudget(size_t documentBytes, const std::string& documentName)
      : remaining_(kPropertyListExpansionFactor * documentBytes + kPropertyListExpansionAllowanceBytes),
        limit_(remaining_),
        documentName_(documentName) {}
  // Compares before subtracting, so the unsigned remainder cannot wrap: with 10 left, spending 4
  // leaves 6, and spending 7 then raises.
  void spend(uint64_t bytes) {
    if (bytes > remaining_)
      raiseNotPropertyList(documentName_, "it expands to more than " + std::to_string(limit_) + " bytes");
    remaining_ -= bytes;
  }

 private:
  uint64_t remaining_;
  // The starting amount, kept for the message because remaining_ shrinks.
  uint64_t limit_;
  // A reference, so the name must outlive the budget; propertyListFromBytes keeps both for the
  // whole conversion.
  const std::string& documentName_;
};

// Depth first on the call stack: the checks before parsing bound the depth.
PropertyList convert(plist_t node, const std::string& origin, const std::string& documentName, int depth,
                     ConversionBudget& budget) {
  // The top value has depth 0, so 256 levels take depths 0 to 255. Scalars count as a level too.
  if (depth >= kPropertyListMaxDepth) {
    raiseNotPropertyList(documentName,
                         "it is nested more than " + std::to_string(kPropertyListMaxDepth) + " levels deep");
  }
  // Paid for each value, as each keeps its own copy of the path: "Info.plist", "Info.plist: a" and
  // "Info.plist: a/b" cost 10 + 13 + 15 = 38 bytes.
  budget.spend(origin.size());
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      // Not plist_get_string_val: it asserts (aborts the process) when a
      // binary document's string holds a NUL. Where the checks let one
      // through (NulInStrings::cutShort), the text is kept up to it.
      uint64_t length = 0;
      // The text still belongs to the node and must not be freed here.
      const char* text = plist_get_string_ptr(node, &length);
      // Charges the full length, even if the text is then cut at a NUL.
      budget.spend(length);
      const std::string_view whole = text ? std::string_view(text, length) : std::string_view();
      return PropertyList(std::string(whole.substr(0, whole.find('\0'))), origin);
    }
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PropertyList(value != 0, origin);
    }
    case PLIST_UINT:
    case PLIST_UID: {
      // Stored as 64 bits; negative integers come back in two's complement.
      uint64_t value = 0;
      // A UID has its own getter but ends up as an integer, so later code cannot tell the two
      // apart.
      if (plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &value);
      else
        plist_get_uid_val(node, &value);
      // All 64 bits set becomes -1.
      return PropertyList(static_cast<std::int64_t>(value), origin);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PropertyList(value, origin);
    }
    case PLIST_DATE: {
      int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // Dividing by a double keeps the fraction: 5 seconds and 250,000 microseconds give 5.25.
      return PropertyList(PropertyList::Date{seconds + microseconds / 1e6}, origin);
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      // Owns libplist's copy before the budget is charged, because spend() may throw.
      std::unique_ptr<char, decltype(&std::free)> owner(bytes, &std::free);
      budget.spend(length);
      const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
      return PropertyList(bytes ? PropertyList::Data(first, first + length) : PropertyList::Data{}, origin);
    }
    case PLIST_ARRAY: {
      // Iterated, not indexed: libplist finds the n-th item by walking from the first.
      PropertyList::Array items;
      items.reserve(plist_array_get_size(node));
      plist_array_iter iter = nullptr;
      plist_array_new_iter(node, &iter);
      // The iterator is a separate allocation; the owner frees it also when converting an item
      // throws.
      std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
      for (plist_t item = nullptr;;) {
        plist_array_next_item(node, iter, &item);
        if (item == nullptr) break;
        // The number of items converted so far is the index of this one.
        std::string itemOrigin = origin + "[" + std::to_string(items.size()) + "]";
        items.push_back(convert(item, itemOrigin, documentName, depth + 1, budget));
      }
      return PropertyList(std::move(items), origin);
    }
    case PLIST_DICT: {
      PropertyList::Dictionary entries;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
      for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &rawKey, &value);
        // Taken before the end test, so a key buffer is owned as soon as it arrives.
        std::string key = takeString(rawKey);
        if (value == nullptr) break;
        // The key is stored in the dictionary as well as inside the child's origin, so it is
        // charged apart from that origin.
        budget.spend(key.size());
        // Top-level keys read as "Info.plist: JVMOptions", deeper ones as "...: JVMDefaultOptions/heap".
        std::string childOrigin = depth == 0 ? documentName + ": " + key : origin + "/" + key;
        // If a key comes twice, the later value replaces the earlier one.
        entries.insert_or_assign(key, convert(value, childOrigin, documentName, depth + 1, budget));
      }
      return PropertyList(std::move(entries), origin);
    }
    default:
      raiseNotPropertyList(documentName, "it holds a value of an unknown type");
  }
}

}  // namespace

PropertyList propertyListFromBytes(std::string_view bytes, const std::string& documentName, NulInStrings nul) {
  if (bytes.empty()) raiseNotPropertyList(documentName, "it is empty");
  // libplist takes a 32-bit length; without this test the cast below would drop the high bits and
  // parse only a part.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) raiseNotPropertyList(documentName, "it is too large");
  const bool binary = bytes.substr(0, 8) == "bplist00";  // how libplist tells the formats apart
  // `nul` matters only to the binary check. A reason from either check stops the document before
  // libplist sees it.
  if (std::optional<std::string> problem = binary ? binaryPropertyListProblem(bytes, nul) : xmlPropertyListProblem(bytes))
    raiseNotPropertyList(documentName, *problem);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  PlistHandle owner(root);
  // The parser's result is judged by the root alone: null means that nothing could be read.
  if (!root) raiseNotPropertyList(documentName, "it is neither an XML nor a binary property list");
  ConversionBudget budget(bytes.size(), documentName);
  // The name is passed twice, as the origin of the top value and for error messages. The result
  // holds copies, so the libplist tree can be freed on return.
  return convert(root, documentName, documentName, 0, budget);
}

PropertyList readPropertyListFile(const std::string& path, const std::string& documentName) {
  bool tooLarge = false;
  std::optional<std::string> bytes =
      FileManager::defaultManager().contentsAtPath(path, kPropertyListMaxFileBytes, &tooLarge);
  // Tested before the missing bytes, so that an oversized file is reported as too large and not as
  // unreadable.
  if (tooLarge) {
    raiseNotPropertyList(documentName,
                         "it is larger than " + std::to_string(kPropertyListMaxFileBytes) + " bytes (" + path + ")");
  }
  if (!bytes) throw Exception(kInvalidArgumentException, documentName + " cannot be read (" + path + ")");
  return propertyListFromBytes(*bytes, documentName);
}

}  // namespace layer::foundation

// Property lists: the values of an Info.plist or of a strings table, as they
// are stored (string, integer, real, boolean, date, data, array, dictionary).
// XML and binary documents are read with libplist.
//
// A value knows where it was read from, so that using it as the wrong type
// raises a platform exception whose reason names the document and the key:
//
//   PropertyList info = readPropertyListFile(bundle + "/Contents/Info.plist", "Info.plist");
//   if (const PropertyList* options = info.objectForKey("JVMOptions"))
//     for (const PropertyList& option : options->arrayValue())   // raises if it is not an array
//       use(option.stringValue());                               // raises if it is not a string
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/property_list/property_list_limits.h"

namespace layer::foundation {

class PropertyList {
 public:
  enum class Kind { string, integer, real, boolean, date, data, array, dictionary };

  // Seconds since the property-list reference date, 2001-01-01 00:00:00 UTC.
  struct Date {
    double secondsSinceReferenceDate = 0;
    bool operator==(const Date&) const = default;
  };
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<PropertyList>;
  using Dictionary = std::map<std::string, PropertyList>;

  PropertyList() : PropertyList(Dictionary{}) {}
  explicit PropertyList(std::string value, std::string origin = {})
      : value_(std::move(value)), origin_(std::move(origin)) {}
  explicit PropertyList(const char* value, std::string origin = {})
      : PropertyList(std::string(value), std::move(origin)) {}
  explicit PropertyList(std::int64_t value, std::string origin = {}) : value_(value), origin_(std::move(origin)) {}
  explicit PropertyList(double value, std::string origin = {}) : value_(value), origin_(std::move(origin)) {}
  explicit PropertyList(bool value, std::string origin = {}) : value_(value), origin_(std::move(origin)) {}
  explicit PropertyList(Date value, std::string origin = {}) : value_(value), origin_(std::move(origin)) {}
  explicit PropertyList(Data value, std::string origin = {}) : value_(std::move(value)), origin_(std::move(origin)) {}
  explicit PropertyList(Array value, std::string origin = {}) : value_(std::move(value)), origin_(std::move(origin)) {}
  explicit PropertyList(Dictionary value, std::string origin = {})
      : value_(std::move(value)), origin_(std::move(origin)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  static const char* kindName(Kind kind);  // "a string", "an array", ...

  // Typed views. Each raises kInvalidArgumentException, naming origin(), when
  // the value is of another kind. No conversion between kinds takes place.
  const std::string& stringValue() const;
  std::int64_t integerValue() const;
  double realValue() const;
  bool boolValue() const;
  Date dateValue() const;
  const Data& dataValue() const;
  const Array& arrayValue() const;
  const Dictionary& dictionaryValue() const;

  // The value stored under `key`, or null when there is none. Raises like
  // dictionaryValue() when this value is not a dictionary.
  const PropertyList* objectForKey(std::string_view key) const;

  // Where the value was read from, for messages: `Info.plist: JVMOptions[1]`.
  const std::string& origin() const { return origin_; }

  // Equal kinds and values; the origins are not compared.
  bool operator==(const PropertyList& other) const { return value_ == other.value_; }

 private:
  [[noreturn]] void raiseWrongKind(Kind expected) const;

  // The order of the alternatives is the order of Kind.
  std::variant<std::string, std::int64_t, double, bool, Date, Data, Array, Dictionary> value_;
  std::string origin_;
};

// Parses an XML or binary property list held in memory. `documentName` starts
// every origin of the result ("Info.plist"). Raises kInvalidArgumentException
// when the bytes are not a property list.
PropertyList propertyListFromBytes(std::string_view bytes, const std::string& documentName,
                                   NulInStrings nul = NulInStrings::refused);

// Reads and parses a property list file. Raises kInvalidArgumentException when
// the file cannot be read or is not a property list.
PropertyList readPropertyListFile(const std::string& path, const std::string& documentName);

}  // namespace layer::foundation

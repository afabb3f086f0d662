// A resource value of a file: what NSURL's resource-value store holds for a
// key. The kinds are those of a property list; a number, a boolean and a
// fraction are all "numbers", as NSNumber holds each of them.
//
//   ResourceValue tags = ResourceValue::Array{ResourceValue("Red"), ResourceValue("Work")};
//   if (value.isNumber()) use(value.intValue());
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace layer::desktop {

class ResourceValue {
 public:
  struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
  };
  using Data = std::vector<uint8_t>;
  using Array = std::vector<ResourceValue>;
  // A kind the store does not convert (a dictionary, a keyed-archive UID):
  // read, it is known to be there but has no value for the caller.
  struct Other {
    bool operator==(const Other&) const = default;
  };

  ResourceValue() : value_(Other{}) {}
  explicit ResourceValue(int64_t integer) : value_(integer) {}
  explicit ResourceValue(int integer) : value_(int64_t{integer}) {}
  explicit ResourceValue(double real) : value_(real) {}
  explicit ResourceValue(bool boolean) : value_(boolean) {}
  explicit ResourceValue(std::string string) : value_(std::move(string)) {}
  explicit ResourceValue(const char* string) : value_(std::string(string)) {}
  explicit ResourceValue(Date date) : value_(date) {}
  explicit ResourceValue(Data data) : value_(std::move(data)) {}
  ResourceValue(Array array) : value_(std::move(array)) {}  // NOLINT: an array literal reads naturally

  bool isNumber() const { return isInteger() || isReal() || isBoolean(); }
  bool isInteger() const { return std::holds_alternative<int64_t>(value_); }
  bool isReal() const { return std::holds_alternative<double>(value_); }
  bool isBoolean() const { return std::holds_alternative<bool>(value_); }
  bool isString() const { return std::holds_alternative<std::string>(value_); }
  bool isDate() const { return std::holds_alternative<Date>(value_); }
  bool isData() const { return std::holds_alternative<Data>(value_); }
  bool isArray() const { return std::holds_alternative<Array>(value_); }

  int64_t integer() const { return std::get<int64_t>(value_); }
  double real() const { return std::get<double>(value_); }
  bool boolean() const { return std::get<bool>(value_); }
  const std::string& string() const { return std::get<std::string>(value_); }
  Date date() const { return std::get<Date>(value_); }
  const Data& data() const { return std::get<Data>(value_); }
  const Array& array() const { return std::get<Array>(value_); }

  // NSNumber's intValue: an integer keeps its low 32 bits, a fraction is cut
  // towards zero (saturated at the int range, NaN gives 0), a boolean is 0 or 1.
  // Only for numbers.
  int32_t intValue() const;

  bool operator==(const ResourceValue&) const = default;

 private:
  std::variant<int64_t, double, bool, std::string, Date, Data, Array, Other> value_;
};

}  // namespace layer::desktop

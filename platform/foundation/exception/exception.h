// The platform exception: a name, a reason for the user and an optional
// user-info dictionary. Foundation services raise it where the platform would
// raise one of its own (a value of the wrong type, an index out of range); the
// launcher raises its launch errors with it. Only the outermost caller catches
// it: the launcher's main, or a JNI edge that turns it into a Java exception.
//
//   throw layer::foundation::Exception("JavaLaunchError", bundle.localizedStringForKey("JRELoadError", "", {}));
//   ...
//   catch (const layer::foundation::Exception& e) { show(e.reason()); }
#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>

namespace layer::foundation {

// Names of the exceptions that the foundation services raise themselves.
inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kGenericException = "NSGenericException";

class Exception : public std::exception {
 public:
  using UserInfo = std::map<std::string, std::string>;

  Exception(std::string name, std::string reason, std::optional<UserInfo> userInfo = std::nullopt)
      : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {}

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  // Absent when the exception was raised without user info.
  const std::optional<UserInfo>& userInfo() const noexcept { return userInfo_; }

  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
  std::optional<UserInfo> userInfo_;
};

}  // namespace layer::foundation

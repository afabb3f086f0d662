// The UTF-16 code units of a Java string (GetStringChars), released when the
// scope ends. A null string gives an empty, null view without a JNI call.
//
//   ScopedStringChars text(env, jtext);
//   if (text.failed()) return nullptr;  // OutOfMemoryError pending
//   std::u16string_view units = text.view();
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace layer::jni {

class ScopedStringChars {
 public:
  ScopedStringChars(JNIEnv* env, jstring string) noexcept : env_(env), string_(string) {
    if (string_ == nullptr) return;
    length_ = env_->GetStringLength(string_);
    chars_ = env_->GetStringChars(string_, nullptr);
  }
  ScopedStringChars(const ScopedStringChars&) = delete;
  ScopedStringChars& operator=(const ScopedStringChars&) = delete;
  ~ScopedStringChars() { release(); }

  // Gives the characters back early, as code that must release them at once does.
  void release() noexcept {
    if (chars_ != nullptr) env_->ReleaseStringChars(string_, chars_);
    chars_ = nullptr;
  }
  bool isNull() const noexcept { return string_ == nullptr; }
  // True when the string was not null but its characters could not be had.
  bool failed() const noexcept { return string_ != nullptr && chars_ == nullptr; }
  const jchar* data() const noexcept { return chars_; }
  jsize length() const noexcept { return chars_ ? length_ : 0; }
  std::u16string_view view() const noexcept {
    return chars_ ? std::u16string_view(reinterpret_cast<const char16_t*>(chars_), static_cast<size_t>(length_))
                  : std::u16string_view();
  }

 private:
  JNIEnv* env_;
  jstring string_;
  jsize length_ = 0;
  const jchar* chars_ = nullptr;
};

}  // namespace layer::jni

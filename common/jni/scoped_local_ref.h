// Owns one JNI local reference and deletes it when the scope ends, so a loop
// that makes references cannot exhaust the local reference table.
//
//   ScopedLocalRef<jclass> cls(env, env->FindClass("java/io/IOException"));
//   if (!cls) return;  // exception pending
#pragma once

#include <jni.h>

#include <utility>

namespace layer::jni {

template <typename T>
class ScopedLocalRef {
 public:
  ScopedLocalRef(JNIEnv* env, T ref) noexcept : env_(env), ref_(ref) {}
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
  ScopedLocalRef(ScopedLocalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  ~ScopedLocalRef() { reset(); }

  T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }
  // Gives the reference up, typically to return it to Java.
  T release() noexcept { return std::exchange(ref_, nullptr); }
  void reset(T ref = nullptr) noexcept {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    ref_ = ref;
  }

 private:
  JNIEnv* env_;
  T ref_;
};

}  // namespace layer::jni

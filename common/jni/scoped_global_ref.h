// Owns one JNI global reference. Deleting a global reference needs a JNIEnv of
// the thread that ends the owner; the owner passes it in reset() or the
// destructor uses the one it was created with (same thread by contract).
#pragma once

#include <jni.h>

#include <utility>

namespace layer::jni {

template <typename T>
class ScopedGlobalRef {
 public:
  ScopedGlobalRef() noexcept = default;
  // Makes a new global reference to `local`; empty when `local` is null or the
  // VM is out of memory (an OutOfMemoryError is then pending).
  ScopedGlobalRef(JNIEnv* env, T local) noexcept
      : env_(env), ref_(local ? static_cast<T>(env->NewGlobalRef(local)) : nullptr) {}
  ScopedGlobalRef(const ScopedGlobalRef&) = delete;
  ScopedGlobalRef& operator=(const ScopedGlobalRef&) = delete;
  ScopedGlobalRef(ScopedGlobalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  ScopedGlobalRef& operator=(ScopedGlobalRef&& other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  ~ScopedGlobalRef() { reset(); }

  T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }
  void reset(JNIEnv* env = nullptr) noexcept {
    if (ref_ != nullptr) (env ? env : env_)->DeleteGlobalRef(ref_);
    ref_ = nullptr;
  }

 private:
  JNIEnv* env_ = nullptr;
  T ref_ = nullptr;
};

}  // namespace layer::jni

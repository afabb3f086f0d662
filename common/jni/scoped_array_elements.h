// The elements of a Java primitive array (Get<Type>ArrayElements), released
// when the scope ends with the release mode chosen when they were taken:
// 0 copies back and frees, JNI_ABORT frees without copying back.
//
//   ScopedArrayElements<jfloatArray> a(env, ja, 0);
//   if (!a) return 0;  // OutOfMemoryError pending
//   float* values = a.data();
#pragma once

#include <jni.h>

namespace layer::jni {

namespace internal {
template <typename Array>
struct ArrayTraits;

#define LAYER_JNI_ARRAY_TRAITS(ArrayType, ElementType, Name)                                            \
  template <>                                                                                           \
  struct ArrayTraits<ArrayType> {                                                                       \
    using Element = ElementType;                                                                        \
    static Element* get(JNIEnv* env, ArrayType a) { return env->Get##Name##ArrayElements(a, nullptr); } \
    static void release(JNIEnv* env, ArrayType a, Element* e, jint mode) {                              \
      env->Release##Name##ArrayElements(a, e, mode);                                                    \
    }                                                                                                   \
  };
LAYER_JNI_ARRAY_TRAITS(jbyteArray, jbyte, Byte)
LAYER_JNI_ARRAY_TRAITS(jshortArray, jshort, Short)
LAYER_JNI_ARRAY_TRAITS(jintArray, jint, Int)
LAYER_JNI_ARRAY_TRAITS(jlongArray, jlong, Long)
LAYER_JNI_ARRAY_TRAITS(jfloatArray, jfloat, Float)
LAYER_JNI_ARRAY_TRAITS(jdoubleArray, jdouble, Double)
#undef LAYER_JNI_ARRAY_TRAITS
}  // namespace internal

template <typename Array>
class ScopedArrayElements {
  using Traits = internal::ArrayTraits<Array>;

 public:
  using Element = typename Traits::Element;

  ScopedArrayElements(JNIEnv* env, Array array, jint releaseMode) noexcept
      : env_(env), array_(array), mode_(releaseMode), elements_(array ? Traits::get(env, array) : nullptr) {}
  ScopedArrayElements(const ScopedArrayElements&) = delete;
  ScopedArrayElements& operator=(const ScopedArrayElements&) = delete;
  ~ScopedArrayElements() { release(); }

  // Gives the elements back now, for code that prescribes the order of releases.
  void release() noexcept {
    if (elements_ != nullptr) Traits::release(env_, array_, elements_, mode_);
    elements_ = nullptr;
  }
  Element* data() const noexcept { return elements_; }
  explicit operator bool() const noexcept { return elements_ != nullptr; }

 private:
  JNIEnv* env_;
  Array array_;
  jint mode_;
  Element* elements_;
};

}  // namespace layer::jni

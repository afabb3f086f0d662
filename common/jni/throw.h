// Raising a Java exception by class name (JNI form, with slashes).
//
//   if (n < 0) { throwByName(env, "java/lang/IllegalArgumentException", "negative size"); return 0; }
//
// The caller returns a neutral value at once; the exception is thrown in Java
// when the native method returns.
#pragma once

#include <jni.h>

namespace layer::jni {

// Raises `className` with `message` (UTF-8, may be null; converted to the
// JVM's modified UTF-8, invalid bytes becoming U+FFFD). When the class cannot
// be found, the NoClassDefFoundError that FindClass raised stays pending.
// Returns false when nothing could be raised (no pending exception after all).
bool throwByName(JNIEnv* env, const char* className, const char* message) noexcept;

// As throwByName, but leaves an exception that is already pending alone, so
// the first failure is the one Java sees.
bool throwByNameIfNonePending(JNIEnv* env, const char* className, const char* message) noexcept;

}  // namespace layer::jni

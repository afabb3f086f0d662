/*
 * Raises a Java exception from a class name and a UTF-8 message, re-encoding the message only when
 * it has bytes outside ASCII. The result tells whether an exception is now pending.
 */
#include "common/jni/throw.h"

#include <string>

#include "common/jni/scoped_local_ref.h"
#include "common/jni/utf16.h"

namespace layer::jni {
namespace {

bool isAscii(const char* text) {
  for (; *text != 0; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool throwByName(JNIEnv* env, const char* className, const char* message) noexcept {
  ScopedLocalRef<jclass> cls(env, env->FindClass(className));
  // A failed lookup leaves its own exception pending, and that one then counts as the result.
  if (!cls) return env->ExceptionCheck();
  if (message == nullptr || isAscii(message)) return env->ThrowNew(cls.get(), message) == 0;
  // ThrowNew reads the JVM's modified UTF-8: characters beyond the BMP and
  // invalid bytes would otherwise arrive garbled.
  try {
    const std::string javaText = modifiedUtf8FromUtf8(message);
    return env->ThrowNew(cls.get(), javaText.c_str()) == 0;
  } catch (const std::bad_alloc&) {
    return env->ThrowNew(cls.get(), message) == 0;
  }
}

bool throwByNameIfNonePending(JNIEnv* env, const char* className, const char* message) noexcept {
  // FindClass must not be called while an exception is pending, so the earlier one stays.
  if (env->ExceptionCheck()) return true;
  return throwByName(env, className, message);
}

}  // namespace layer::jni

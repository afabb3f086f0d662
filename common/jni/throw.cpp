#include "common/jni/throw.h"

#include "common/jni/scoped_local_ref.h"

namespace layer::jni {

bool throwByName(JNIEnv* env, const char* className, const char* message) noexcept {
  ScopedLocalRef<jclass> cls(env, env->FindClass(className));
  if (!cls) return env->ExceptionCheck();
  return env->ThrowNew(cls.get(), message) == 0;
}

bool throwByNameIfNonePending(JNIEnv* env, const char* className, const char* message) noexcept {
  if (env->ExceptionCheck()) return true;
  return throwByName(env, className, message);
}

}  // namespace layer::jni

/*
 * Gets the stream's buffer object first and its address from that; capacity queries the same
 * object, so it needs a take that succeeded.
 */
#include "pelquor/peer/native_buffer.h"

#include "pelquor/errors/errors.h"

namespace pelquor {

bool NativeBuffer::take(jobject stream, jfieldID field, const NativeBufferMessages& messages) {
  object_.reset(env_->GetObjectField(stream, field));
  if (!object_) {
    throwIOExceptionIfError(env_, 1, messages.noBuffer);
    return false;
  }
  address_ = env_->GetDirectBufferAddress(object_.get());
  if (address_ == nullptr) {
    throwIOExceptionIfError(env_, 1, messages.noAddress);
    return false;
  }
  return true;
}

jlong NativeBuffer::capacity() {
  // Negative means not asked yet, so a capacity of 0 is remembered too.
  if (capacity_ < 0) capacity_ = env_->GetDirectBufferCapacity(object_.get());
  return capacity_;
}

void callBufferMethod(JNIEnv* env, jobject buffer, jmethodID method) {
  // The result is null when the Java method threw; that exception stays pending for the caller.
  jobject self = env->CallObjectMethod(buffer, method);
  if (self != nullptr) env->DeleteLocalRef(self);
}

void callBufferMethod(JNIEnv* env, jobject buffer, jmethodID method, jint value) {
  jobject self = env->CallObjectMethod(buffer, method, value);
  if (self != nullptr) env->DeleteLocalRef(self);
}

}  // namespace pelquor

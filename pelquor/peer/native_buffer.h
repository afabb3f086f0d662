// Taking a stream's direct buffer at the start of a fill: the "nativeBuffer"
// object of the Java stream, its memory and its capacity. Each stream kind has
// its own messages; a failure raises IOException with status 1, so the message
// reaches Java followed by " ()".
//
//   pelquor::NativeBuffer buffer(env);
//   if (!buffer.take(self, url_stream_ids::nativeBufferFID, kFileBufferMessages)) return;
//   read into buffer.address(), at most buffer.capacity() bytes
#pragma once

#include <jni.h>

#include "common/jni/scoped_local_ref.h"

namespace pelquor {

struct NativeBufferMessages {
  const char* noBuffer;   // the field is null
  const char* noAddress;  // the buffer is not direct
};

class NativeBuffer {
 public:
  explicit NativeBuffer(JNIEnv* env) : env_(env), object_(env, nullptr) {}

  // Reads the field and the address; false with an exception pending.
  bool take(jobject stream, jfieldID field, const NativeBufferMessages& messages);

  jobject object() const { return object_.get(); }
  void* address() const { return address_; }
  // In bytes; asks the VM on first use only.
  jlong capacity();

 private:
  JNIEnv* env_;
  layer::jni::ScopedLocalRef<jobject> object_;
  void* address_ = nullptr;
  jlong capacity_ = -1;
};

// Drops the local reference a java.nio.Buffer call returns (the buffer itself),
// so that long parses cannot exhaust the local reference table.
void callBufferMethod(JNIEnv* env, jobject buffer, jmethodID method);
void callBufferMethod(JNIEnv* env, jobject buffer, jmethodID method, jint value);

}  // namespace pelquor

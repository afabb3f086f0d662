/*
 * Fills three independent sets of cached JNI identifiers, one per stream kind. A lookup first
 * tests whether its whole set is present and returns at once if so; otherwise it resolves the
 * field, then the methods, storing each result as it comes. The first null ends the sequence with
 * false, so the caller must not use the set, and a later call starts again from the field.
 */
#include "pelquor/peer/java_ids.h"

#include <initializer_list>

#include "common/jni/scoped_local_ref.h"

namespace pelquor {

namespace {

using layer::jni::ScopedLocalRef;

constexpr char kBufferClass[] = "java/nio/Buffer";
constexpr char kPeerStreamClass[] = "com/brindlex/pelquor/CANativePeerInputStream";
constexpr char kNativeBuffer[] = "nativeBuffer";
constexpr char kByteBufferType[] = "Ljava/nio/ByteBuffer;";

// Ties a cache slot to the name and signature that fill it, so that one list serves both the check
// and the lookup.
struct MethodToFind {
  std::atomic<jmethodID>& id;
  const char* name;
  const char* signature;
};

bool isSet(const std::atomic<jfieldID>& field, std::initializer_list<MethodToFind> methods) {
  // Relaxed order is enough: an ID is a plain value, and no other data is published through it.
  if (field.load(std::memory_order_relaxed) == nullptr) return false;
  for (const MethodToFind& m : methods)
    if (m.id.load(std::memory_order_relaxed) == nullptr) return false;
  return true;
}

// Each lookup stores its result; false with the lookup's exception pending.
bool findField(JNIEnv* env, jclass cls, std::atomic<jfieldID>& field) {
  jfieldID id = env->GetFieldID(cls, kNativeBuffer, kByteBufferType);
  field.store(id, std::memory_order_relaxed);
  return id != nullptr;
}

bool findMethods(JNIEnv* env, jclass cls, std::initializer_list<MethodToFind> methods) {
  for (const MethodToFind& m : methods) {
    jmethodID id = env->GetMethodID(cls, m.name, m.signature);
    m.id.store(id, std::memory_order_relaxed);
    // Stops here because GetMethodID may not be called with an exception pending; the slots after
    // this one keep what they held.
    if (id == nullptr) return false;
  }
  return true;
}

bool findBufferMethods(JNIEnv* env, std::initializer_list<MethodToFind> methods) {
  // The method IDs outlive this local reference; they stay valid as long as the class is loaded.
  ScopedLocalRef<jclass> bufferClass(env, env->FindClass(kBufferClass));
  return bufferClass && findMethods(env, bufferClass.get(), methods);
}

// The field on the stream's own class, the methods on java.nio.Buffer.
bool lookUpOnStreamClass(JNIEnv* env, jobject stream, std::atomic<jfieldID>& field,
                         std::initializer_list<MethodToFind> bufferMethods) {
  if (isSet(field, bufferMethods)) return true;
  ScopedLocalRef<jclass> streamClass(env, env->GetObjectClass(stream));
  // The order of && matters: when the field is missing an exception is pending, and FindClass must
  // not run then.
  return findField(env, streamClass.get(), field) && findBufferMethods(env, bufferMethods);
}

// The return type is part of the lookup and must be the one java.nio.Buffer declares; a subclass's
// override is still reached through virtual dispatch.
constexpr char kSetterSignature[] = "(I)Ljava/nio/Buffer;";

}  // namespace

namespace url_stream_ids {
std::atomic<jfieldID> nativeBufferFID{nullptr};
std::atomic<jmethodID> rewindMID{nullptr};
std::atomic<jmethodID> limitMID{nullptr};

bool lookUp(JNIEnv* env, jobject stream) {
  return lookUpOnStreamClass(env, stream, nativeBufferFID,
                             {{rewindMID, "rewind", "()Ljava/nio/Buffer;"}, {limitMID, "limit", kSetterSignature}});
}
}  // namespace url_stream_ids

namespace parser_stream_ids {
std::atomic<jfieldID> nativeBufferFieldID{nullptr};
std::atomic<jmethodID> setLimitMethodID{nullptr};
std::atomic<jmethodID> getLimitMethodID{nullptr};
std::atomic<jmethodID> setPositionMethodID{nullptr};

bool lookUp(JNIEnv* env, jobject stream) {
  return lookUpOnStreamClass(env, stream, nativeBufferFieldID,
                             {{setLimitMethodID, "limit", kSetterSignature},
                              {getLimitMethodID, "limit", "()I"},
                              {setPositionMethodID, "position", kSetterSignature}});
}
}  // namespace parser_stream_ids

namespace codec_stream_ids {
std::atomic<jfieldID> nativeBufferFID{nullptr};
std::atomic<jmethodID> fillNativeBufferMID{nullptr};
std::atomic<jmethodID> hasRemainingMID{nullptr};
std::atomic<jmethodID> positionMID{nullptr};
std::atomic<jmethodID> rewindMID{nullptr};
std::atomic<jmethodID> limitMID{nullptr};

bool lookUp(JNIEnv* env) {
  const std::initializer_list<MethodToFind> bufferMethods = {{hasRemainingMID, "hasRemaining", "()Z"},
                                                             {positionMID, "position", kSetterSignature},
                                                             {rewindMID, "rewind", "()Ljava/nio/Buffer;"},
                                                             {limitMID, "limit", kSetterSignature}};
  // fillNativeBufferMID is tested apart because it belongs to the stream class, while the list is
  // looked up on Buffer.
  if (isSet(nativeBufferFID, bufferMethods) && fillNativeBufferMID.load(std::memory_order_relaxed)) return true;
  // With no stream object passed in, the class is found by name, which can fail, hence the null
  // test below.
  ScopedLocalRef<jclass> streamClass(env, env->FindClass(kPeerStreamClass));
  return streamClass && findField(env, streamClass.get(), nativeBufferFID) &&
         findMethods(env, streamClass.get(), {{fillNativeBufferMID, "fillNativeBuffer", "()V"}}) &&
         findBufferMethods(env, bufferMethods);
}
}  // namespace codec_stream_ids

}  // namespace pelquor

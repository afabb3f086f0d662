// The JNI identifiers the streams cache for the whole process: one set per
// stream kind, each filled only by its own stream's code and looked up again
// whenever one of its members is still null. Writes race harmlessly (two
// threads store the same values); the members are atomics so that the race is
// also well defined.
//
//   if (!pelquor::url_stream_ids::lookUp(env, self)) return;  // exception pending
//   jobject buffer = env->GetObjectField(self, pelquor::url_stream_ids::nativeBufferFID);
#pragma once

#include <jni.h>

#include <atomic>

namespace pelquor {

// File packet stream: looked up at each fill, the field on the receiver's class.
namespace url_stream_ids {
extern std::atomic<jfieldID> nativeBufferFID;  // "nativeBuffer" "Ljava/nio/ByteBuffer;"
extern std::atomic<jmethodID> rewindMID;       // Buffer "rewind" "()Ljava/nio/Buffer;"
extern std::atomic<jmethodID> limitMID;        // Buffer "limit" "(I)Ljava/nio/Buffer;"
// False with the lookup's exception pending.
bool lookUp(JNIEnv* env, jobject stream);
}  // namespace url_stream_ids

// Parser stream: looked up at open, the field on the receiver's class.
namespace parser_stream_ids {
extern std::atomic<jfieldID> nativeBufferFieldID;   // "nativeBuffer"
extern std::atomic<jmethodID> setLimitMethodID;     // Buffer "limit" "(I)Ljava/nio/Buffer;"
extern std::atomic<jmethodID> getLimitMethodID;     // Buffer "limit" "()I"
extern std::atomic<jmethodID> setPositionMethodID;  // Buffer "position" "(I)Ljava/nio/Buffer;"
bool lookUp(JNIEnv* env, jobject stream);
}  // namespace parser_stream_ids

// Decoding stream: looked up at open, on CANativePeerInputStream and Buffer.
namespace codec_stream_ids {
extern std::atomic<jfieldID> nativeBufferFID;       // CANativePeerInputStream "nativeBuffer"
extern std::atomic<jmethodID> fillNativeBufferMID;  // CANativePeerInputStream "fillNativeBuffer" "()V"
extern std::atomic<jmethodID> hasRemainingMID;      // Buffer "hasRemaining" "()Z"
extern std::atomic<jmethodID> positionMID;          // Buffer "position" "(I)Ljava/nio/Buffer;"
extern std::atomic<jmethodID> rewindMID;            // Buffer "rewind" "()Ljava/nio/Buffer;"
extern std::atomic<jmethodID> limitMID;             // Buffer "limit" "(I)Ljava/nio/Buffer;"
bool lookUp(JNIEnv* env);
}  // namespace codec_stream_ids

}  // namespace pelquor

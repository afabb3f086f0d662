// Test-only JNI hooks into libpelquor: the raise functions with any status,
// URL creation, and a look at a stream's record. Built as its own library for
// the Java tests; never part of the deliverable.
#include <jni.h>

#include <vector>

#include "common/export.h"
#include "common/jni/scoped_string_chars.h"
#include "pelquor/errors/errors.h"
#include "pelquor/peer/native_peer.h"

namespace {

using RaiseFunction = void (*)(JNIEnv*, int, const char*);
// The position in this table is the function number the Java side passes: 0 unsupported file, 1
// I/O, 2 illegal argument, 3 file not found. Reordering it changes what the tests call.
constexpr RaiseFunction kRaise[] = {throwUnsupportedAudioFileExceptionIfError, throwIOExceptionIfError,
                                    throwIllegalArgumentExceptionIfError, throwFileNotFoundExceptionIfError};

void callRaise(JNIEnv* env, jint function, jint status, jstring message) {
  const char* chars = env->GetStringUTFChars(message, nullptr);
  if (chars == nullptr) return;
  // The mask keeps the index inside the four entries: 5 selects entry 1 and -1 selects entry 3. A
  // table of another size would need another bound.
  kRaise[function & 3](env, status, chars);
  env->ReleaseStringUTFChars(message, chars);
}

}  // namespace

extern "C" {

LAYER_EXPORT JNIEXPORT void JNICALL Java_com_brindlex_pelquor_NativeHooks_raise(JNIEnv* env, jclass, jint function,
                                                                                jint status, jstring message) {
  callRaise(env, function, status, message);
}

// Raises an IllegalStateException first and then calls the chosen function on top of it, so the
// test can see that the first exception is the one that reaches Java.
LAYER_EXPORT JNIEXPORT void JNICALL Java_com_brindlex_pelquor_NativeHooks_raiseWhilePending(JNIEnv* env, jclass,
                                                                                            jint function, jint status,
                                                                                            jstring message) {
  // The message's characters are taken before anything is pending.
  const char* chars = env->GetStringUTFChars(message, nullptr);
  // Null means the string call failed with its own exception pending, so nothing more may be
  // raised.
  if (chars == nullptr) return;
  jclass cls = env->FindClass("java/lang/IllegalStateException");
  env->ThrowNew(cls, "first");
  env->DeleteLocalRef(cls);
  kRaise[function & 3](env, status, chars);
  env->ReleaseStringUTFChars(message, chars);
}

// Reports whether the string yields a URL, and releases that URL, as the creating call leaves it
// to its caller.
LAYER_EXPORT JNIEXPORT jboolean JNICALL Java_com_brindlex_pelquor_NativeHooks_makesURL(JNIEnv* env, jclass,
                                                                                       jstring url) {
  CFURLRef ref = reinterpret_cast<CFURLRef>(1);  // must be overwritten
  ca_create_url_ref(env, url, ref);
  const bool made = ref != nullptr;
  if (made) CFRelease(ref);
  return made ? JNI_TRUE : JNI_FALSE;
}

// Flattens a record into longs: eight fixed values, the last being the packet count, then an
// offset and a size for each packet. Packet i is therefore at 8 + 2i and 9 + 2i, and three packets
// give 14 values. The handle must belong to an open stream, since it is dereferenced directly.
LAYER_EXPORT JNIEXPORT jlongArray JNICALL Java_com_brindlex_pelquor_NativeHooks_record(JNIEnv* env, jclass,
                                                                                       jlong handle) {
  const CANativePeer& peer = *pelquor::fromHandle(handle);
  // Without descriptions there is nothing to list, so the count is given as 0 even if the buffer
  // holds packets.
  const SInt64 count = peer.packetDescriptions ? peer.packetsInBuffer() : 0;
  std::vector<jlong> values = {peer.firstPacket,      peer.nextPacket,     peer.bufferSize,    peer.magicCookieSize,
                               peer.format.mFormatID, peer.packetsPerRead, peer.maxPacketSize, count};
  for (SInt64 i = 0; i < count; ++i) {
    values.push_back(peer.packetDescriptions[static_cast<size_t>(i)].mStartOffset);
    values.push_back(peer.packetDescriptions[static_cast<size_t>(i)].mDataByteSize);
  }
  jlongArray result = env->NewLongArray(static_cast<jsize>(values.size()));
  // A null array means an OutOfMemoryError is pending; null then goes back to Java, which sees the
  // exception.
  if (result != nullptr) env->SetLongArrayRegion(result, 0, static_cast<jsize>(values.size()), values.data());
  return result;
}
}

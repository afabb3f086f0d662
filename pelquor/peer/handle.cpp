/*
 * A nonzero handle is converted as it stands, with no lookup; 0 gives null, with the stream's name
 * opening the exception message.
 */
#include "pelquor/peer/handle.h"

#include <string>

#include "common/jni/throw.h"

namespace pelquor {

CANativePeer* openPeerOrRaise(JNIEnv* env, jlong handle, const char* streamName) {
  if (handle != 0) return fromHandle(handle);
  layer::jni::throwByNameIfNonePending(env, "java/io/IOException",
                                       (std::string(streamName) + " is not open (no native handle)").c_str());
  return nullptr;
}

}  // namespace pelquor

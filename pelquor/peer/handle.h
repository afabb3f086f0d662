// Checking a handle before an entry point uses it: 0 is what the Java side
// holds before open and after close.
#pragma once

#include <jni.h>

#include "pelquor/peer/native_peer.h"

namespace pelquor {

// The record of `handle`, or null with an IOException "<stream> is not open" pending.
CANativePeer* openPeerOrRaise(JNIEnv* env, jlong handle, const char* streamName);

}  // namespace pelquor

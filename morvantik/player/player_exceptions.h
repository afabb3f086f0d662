// How the player bridge reports a failed open to Java.
#pragma once

#include <jni.h>

#include <cstdint>

#include "common/export.h"

extern "C" {

// Raises nothing for code 0. Otherwise raises java/io/FileNotFoundException
// for -43 (a file that does not exist) and java/io/IOException for any other
// code, with `message` (UTF-8, may be null for no message).
LAYER_EXPORT void playerThrowIOExceptionIfError(JNIEnv* env, int32_t code, const char* message);
}

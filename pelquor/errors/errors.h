// How the decoding bridge reports failures to Java: every failure becomes a
// Java exception raised through one of these functions, after which the JNI
// entry point cleans up and returns a neutral value (0, null, nothing).
//
//   OSStatus status = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
//   throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to open audio file");
//   if (status != noErr) return nullptr;
//
// A status of 0 raises nothing. While a Java exception is pending nothing new
// is raised, so the first failure is the one Java sees. Messages carry the
// status's four bytes, most significant first, up to the first zero byte:
// "Failed to open audio file (wht?)".
#pragma once

#include <jni.h>

#include <string>

#include "common/export.h"
#include "platform/foundation/core_foundation/cf_url.h"

extern "C" {

LAYER_EXPORT void throwUnsupportedAudioFileExceptionIfError(JNIEnv* env, int status, const char* message);
LAYER_EXPORT void throwIOExceptionIfError(JNIEnv* env, int status, const char* message);
LAYER_EXPORT void throwIllegalArgumentExceptionIfError(JNIEnv* env, int status, const char* message);
// The message goes unchanged, without the status (callers pass the file's URL).
LAYER_EXPORT void throwFileNotFoundExceptionIfError(JNIEnv* env, int status, const char* message);

// Stores in `out` a new URL made from the Java string, or null when it is not a
// complete absolute URL (or is null). Raises nothing; the caller releases the
// URL with CFRelease.
LAYER_EXPORT void ca_create_url_ref(JNIEnv* env, jstring urlString, CFURLRef& out);
}

namespace pelquor {

// "<message> (<code text>)", the code text being the status's four bytes, most
// significant first, up to the first zero byte.
std::string statusMessage(const char* message, int status);

// True when the first `count` bytes of `bytes` exist. Otherwise raises
// NullPointerException (no array) or ArrayIndexOutOfBoundsException (a count
// that is negative or beyond the array), so that nothing reads or allocates
// outside the array; `action` names what the bytes were for ("parse").
// throwFileNotFoundExceptionIfError with the URL string's modified UTF-8 as the message.
void throwFileNotFoundForURL(JNIEnv* env, int status, jstring urlString);

bool countFitsArray(JNIEnv* env, jbyteArray bytes, jint count, const char* action);

}  // namespace pelquor

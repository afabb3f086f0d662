/*
 * Turns status codes into pending Java exceptions and Java strings into platform URLs. The
 * exported raise functions share one rule: a status of 0 or an exception already pending leaves
 * things as they are. Three of them go through a common helper that appends the status to the
 * message, while the file-not-found one passes its message on bare. A raise only marks the
 * exception as pending and then returns normally, so callers must still test the status themselves
 * and leave.
 */
#include "pelquor/errors/errors.h"

#include <cstdio>
#include <cstring>

#include "common/jni/scoped_string_chars.h"
#include "common/jni/throw.h"

namespace pelquor {

std::string statusMessage(const char* message, int status) {
  // Unsigned, so that the shifts bring in no sign bits: -43 becomes 0xFFFFFFD5 and yields the
  // bytes FF FF FF D5.
  const auto bits = static_cast<uint32_t>(status);
  const char code[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                        static_cast<char>(bits)};
  // Room for the message, " (", four code bytes, ")" and the terminating zero.
  // Precision alone: at most four bytes, ending at the first zero byte, with no
  // padding, so status 1 gives "()" and 0x41004243 gives "(A)".
  std::string text(std::strlen(message) + 8, '\0');
  // The return value excludes the terminating zero, so the resize cuts that and the bytes a short
  // code left unused: "Failed" with status 1 has 14 bytes of room and keeps the 9 of "Failed ()".
  const int written = std::snprintf(text.data(), text.size(), "%s (%.4s)", message, code);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return text;
}

void throwFileNotFoundForURL(JNIEnv* env, int status, jstring urlString) {
  // JNI string calls must not be given null, so a missing URL is reported with an empty message.
  if (urlString == nullptr) {
    throwFileNotFoundExceptionIfError(env, status, "");
    return;
  }
  const char* chars = env->GetStringUTFChars(urlString, nullptr);
  if (chars == nullptr) return;  // OutOfMemoryError pending
  throwFileNotFoundExceptionIfError(env, status, chars);
  // One of the few JNI calls permitted while an exception is pending, as it is here after a raise.
  env->ReleaseStringUTFChars(urlString, chars);
}

bool countFitsArray(JNIEnv* env, jbyteArray bytes, jint count, const char* action) {
  char text[128];
  if (bytes == nullptr) {
    std::snprintf(text, sizeof text, "No bytes to %s", action);
    layer::jni::throwByName(env, "java/lang/NullPointerException", text);
    return false;
  }
  const jsize length = env->GetArrayLength(bytes);
  // A count of 0 passes for any array, even an empty one; for an array of 10, counts 0 to 10 pass,
  // while -1 and 11 raise.
  if (count >= 0 && count <= length) return true;
  std::snprintf(text, sizeof text, "Cannot %s %d bytes of an array of %d", action, static_cast<int>(count),
                static_cast<int>(length));
  layer::jni::throwByName(env, "java/lang/ArrayIndexOutOfBoundsException", text);
  return false;
}

}  // namespace pelquor

namespace {

void throwWithStatus(JNIEnv* env, const char* className, int status, const char* message) {
  // The pending check comes before the raise because FindClass and ThrowNew must not run with an
  // exception pending.
  if (status == 0 || env->ExceptionCheck()) return;
  layer::jni::throwByName(env, className, pelquor::statusMessage(message, status).c_str());
}

}  // namespace

extern "C" {

void throwUnsupportedAudioFileExceptionIfError(JNIEnv* env, int status, const char* message) {
  throwWithStatus(env, "javax/sound/sampled/UnsupportedAudioFileException", status, message);
}

void throwIOExceptionIfError(JNIEnv* env, int status, const char* message) {
  throwWithStatus(env, "java/io/IOException", status, message);
}

void throwIllegalArgumentExceptionIfError(JNIEnv* env, int status, const char* message) {
  throwWithStatus(env, "java/lang/IllegalArgumentException", status, message);
}

void throwFileNotFoundExceptionIfError(JNIEnv* env, int status, const char* message) {
  if (status == 0) return;
  layer::jni::throwByNameIfNonePending(env, "java/io/FileNotFoundException", message);
}

void ca_create_url_ref(JNIEnv* env, jstring urlString, CFURLRef& out) {
  // Cleared first, so that each early return below leaves null and not the caller's old value.
  out = nullptr;
  if (urlString == nullptr) return;
  layer::jni::ScopedStringChars chars(env, urlString);
  if (chars.failed()) return;
  CFStringRef string = CFStringCreateWithCharacters(kCFAllocatorDefault, chars.data(), chars.length());
  // The CFString has its own copy of the characters, so the Java ones can go back before the URL
  // is made.
  chars.release();
  if (string == nullptr) return;
  out = CFURLCreateWithString(kCFAllocatorDefault, string, nullptr);
  // Balances the create above whether or not a URL came out of it; the URL does not depend on this
  // reference.
  CFRelease(string);
}
}

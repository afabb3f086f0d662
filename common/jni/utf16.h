// Java strings as UTF-8 and back (conversion rules in common/unicode/utf.h).
//
//   std::string path = layer::jni::stringToUtf8(env, jpath);
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace layer::jni {

// The UTF-8 form of a Java string ("" for null).
std::string stringToUtf8(JNIEnv* env, jstring string);
// A new Java string from UTF-8 text; null with an OutOfMemoryError pending on failure.
jstring newStringFromUtf8(JNIEnv* env, std::string_view utf8);
// UTF-8 text in the JVM's modified UTF-8, which ThrowNew, FindClass and
// NewStringUTF expect: characters beyond U+FFFF as two encoded surrogates, NUL
// as the two bytes C0 80.
std::string modifiedUtf8FromUtf8(std::string_view utf8);

}  // namespace layer::jni

// UTF-16 <-> UTF-8 conversion for text that crosses the JNI boundary. Java
// strings are UTF-16 and may hold unpaired surrogates; those become U+FFFD in
// UTF-8, and invalid UTF-8 becomes U+FFFD in UTF-16, so no input is lost silently
// into undefined bytes.
//
//   std::string path = layer::jni::toUtf8(chars.view());
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace layer::jni {

std::string toUtf8(std::u16string_view units);
std::u16string toUtf16(std::string_view utf8);

// Convenience over GetStringChars: the UTF-8 form of a Java string ("" for null).
std::string stringToUtf8(JNIEnv* env, jstring string);
// A new Java string from UTF-8 text; null with an OutOfMemoryError pending on failure.
jstring newStringFromUtf8(JNIEnv* env, std::string_view utf8);

}  // namespace layer::jni

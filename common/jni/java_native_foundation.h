// The bridge between Java and the platform layer's objects that the sharing
// functions use: a method bracket, Java strings as platform strings, and
// platform exceptions as Java exceptions.
//
//   void* token = JNFNativeMethodEnter();
//   try {
//     std::optional<std::u16string> text = JNFJavaToNSString(env, jtext);
//     ...
//   } catch (const layer::foundation::Exception& e) {
//     JNFException::throwToJava(env, e);   // a RuntimeException is now pending
//   }
//   if (token != nullptr) JNFNativeMethodExit(token);
#pragma once

#include <jni.h>

#include <optional>
#include <string>

#include "platform/foundation/exception/exception.h"

// Opens a bracket around a native method's work and returns its token, or
// null when none could be opened (then there is nothing to close).
void* JNFNativeMethodEnter() noexcept;
// Closes the bracket of that token; each token is closed once.
void JNFNativeMethodExit(void* token) noexcept;

// The UTF-16 units of a Java string; nothing for a null string. Throws
// layer::foundation::Exception when the characters cannot be had (the
// OutOfMemoryError the VM raised stays pending).
std::optional<std::u16string> JNFJavaToNSString(JNIEnv* env, jstring string);

class JNFException {
 public:
  // Leaves a java/lang/RuntimeException pending whose message names the
  // platform exception and gives its reason ("NSGenericException: ..."). An
  // exception already pending is left as it is: the first failure is the one
  // Java sees.
  static void throwToJava(JNIEnv* env, const layer::foundation::Exception& exception) noexcept;
};

namespace layer::jni {

// Brackets opened on the calling thread and not closed yet.
int openNativeMethodBrackets() noexcept;

}  // namespace layer::jni

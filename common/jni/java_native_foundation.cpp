/*
 * Counts native method brackets per thread, copies Java strings into UTF-16 strings and turns
 * platform exceptions into pending Java ones. A token must be closed on the thread that opened it,
 * since the count is thread-local. A failed string conversion throws a C++ exception, which the
 * caller catches and hands to throwToJava.
 */
#include "common/jni/java_native_foundation.h"

#include <new>

#include "common/jni/scoped_string_chars.h"
#include "common/jni/throw.h"

namespace {

thread_local int tOpenBrackets = 0;

// What a token stands for: one open bracket on the thread that opened it.
struct NativeMethodBracket {
  int depth;
};

}  // namespace

void* JNFNativeMethodEnter() noexcept {
  auto* bracket = new (std::nothrow) NativeMethodBracket{tOpenBrackets + 1};
  // The count rises only with a token, so a failed allocation leaves nothing for the exit to undo.
  if (bracket != nullptr) ++tOpenBrackets;
  return bracket;
}

void JNFNativeMethodExit(void* token) noexcept {
  if (token == nullptr) return;
  delete static_cast<NativeMethodBracket*>(token);
  --tOpenBrackets;
}

std::optional<std::u16string> JNFJavaToNSString(JNIEnv* env, jstring string) {
  if (string == nullptr) return std::nullopt;
  layer::jni::ScopedStringChars chars(env, string);
  if (chars.failed()) {
    throw layer::foundation::Exception("NSMallocException", "cannot take the characters of a Java string");
  }
  return std::u16string(chars.view());
}

void JNFException::throwToJava(JNIEnv* env, const layer::foundation::Exception& exception) noexcept {
  try {
    const std::string message = exception.name() + ": " + exception.reason();
    layer::jni::throwByNameIfNonePending(env, "java/lang/RuntimeException", message.c_str());
  } catch (const std::bad_alloc&) {
    // Joining the texts ran out of memory, so the message is the name alone.
    layer::jni::throwByNameIfNonePending(env, "java/lang/RuntimeException", exception.name().c_str());
  }
}

namespace layer::jni {

int openNativeMethodBrackets() noexcept { return tOpenBrackets; }

}  // namespace layer::jni

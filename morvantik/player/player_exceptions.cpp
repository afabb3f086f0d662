#include "morvantik/player/player_exceptions.h"

#include <string>

#include "common/jni/throw.h"
#include "common/jni/utf16.h"

namespace {

constexpr int32_t kFileNotFound = -43;

}  // namespace

extern "C" void playerThrowIOExceptionIfError(JNIEnv* env, int32_t code, const char* message) {
  if (code == 0) return;
  const char* className = code == kFileNotFound ? "java/io/FileNotFoundException" : "java/io/IOException";
  if (message == nullptr) {
    layer::jni::throwByName(env, className, nullptr);
    return;
  }
  // ThrowNew reads modified UTF-8; a path beyond the BMP must not be garbled.
  const std::string javaText = layer::jni::modifiedUtf8FromUtf8(message);
  layer::jni::throwByName(env, className, javaText.c_str());
}

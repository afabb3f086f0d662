/*
 * Turns a nonzero platform error code into a Java exception, choosing its class by whether the
 * code means a missing file.
 */
#include "morvantik/player/player_exceptions.h"

#include "common/jni/throw.h"

namespace {

constexpr int32_t kFileNotFound = -43;

}  // namespace

extern "C" void playerThrowIOExceptionIfError(JNIEnv* env, int32_t code, const char* message) {
  if (code == 0) return;
  const char* className = code == kFileNotFound ? "java/io/FileNotFoundException" : "java/io/IOException";
  layer::jni::throwByName(env, className, message);
}

// Digest.digest: a new 16-byte array holding MD5(salt || data).
#include <jni.h>

#include "com_brindlex_core_app_Digest.h"
#include "platform/desktop/common_crypto/common_digest.h"

namespace {

// Fixed when the library is built; never taken from the caller.
constexpr unsigned char kSalt[4] = {KESTRUNE_DIGEST_SALT};
static_assert(sizeof kSalt == 4, "the digest salt is four bytes");

}  // namespace

JNIEXPORT jbyteArray JNICALL Java_com_brindlex_core_app_Digest_digest(JNIEnv* env, jclass, jbyteArray data) {
  if (data == nullptr) return nullptr;  // the caller promises an array; Java sees null, not a crash
  jbyte* elements = env->GetByteArrayElements(data, nullptr);
  if (elements == nullptr) return nullptr;  // OutOfMemoryError pending
  const jsize length = env->GetArrayLength(data);

  CC_MD5_CTX context;
  CC_MD5_Init(&context);
  CC_MD5_Update(&context, kSalt, sizeof kSalt);
  CC_MD5_Update(&context, elements, static_cast<CC_LONG>(length));
  unsigned char digest[CC_MD5_DIGEST_LENGTH];
  CC_MD5_Final(digest, &context);

  jbyteArray result = env->NewByteArray(CC_MD5_DIGEST_LENGTH);
  if (result != nullptr) {
    env->SetByteArrayRegion(result, 0, CC_MD5_DIGEST_LENGTH, reinterpret_cast<const jbyte*>(digest));
  }
  // Mode 0 as the platform code does; the data were not changed.
  env->ReleaseByteArrayElements(data, elements, 0);
  return result;
}

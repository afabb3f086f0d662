#include "platform/desktop/common_crypto/common_digest.h"

// The low-level MD5 calls are deprecated in OpenSSL 3 in favour of EVP, which
// allocates a context per digest; MD5 itself is what this service promises.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

static_assert(sizeof(CC_MD5_CTX) == sizeof(MD5_CTX), "CC_MD5_CTX must hold an MD5_CTX");
static_assert(alignof(CC_MD5_CTX) >= alignof(MD5_CTX), "CC_MD5_CTX must be aligned as an MD5_CTX");

int CC_MD5_Init(CC_MD5_CTX* c) { return MD5_Init(reinterpret_cast<MD5_CTX*>(c)); }

int CC_MD5_Update(CC_MD5_CTX* c, const void* data, CC_LONG len) {
  return MD5_Update(reinterpret_cast<MD5_CTX*>(c), data, len);
}

int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c) { return MD5_Final(md, reinterpret_cast<MD5_CTX*>(c)); }

// MD5 with the platform's CommonCrypto calls, on OpenSSL's libcrypto.
//
//   CC_MD5_CTX context;
//   CC_MD5_Init(&context);
//   CC_MD5_Update(&context, data, length);
//   unsigned char digest[CC_MD5_DIGEST_LENGTH];
//   CC_MD5_Final(digest, &context);
//
// Each function returns 1. The context is a plain value: no clean-up, and any
// number of contexts may be used on any threads at once.
#pragma once

#include <cstdint>

#define CC_MD5_DIGEST_LENGTH 16

typedef uint32_t CC_LONG;

// Holds OpenSSL's MD5 state by value (its MD5_CTX has the same size; checked
// where it is used).
struct CC_MD5_CTX {
  uint32_t A, B, C, D;
  uint32_t Nl, Nh;
  uint32_t data[16];
  uint32_t num;
};

int CC_MD5_Init(CC_MD5_CTX* c);
int CC_MD5_Update(CC_MD5_CTX* c, const void* data, CC_LONG len);
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c);

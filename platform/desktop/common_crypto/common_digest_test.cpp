/*
 * Checks the MD5 calls against known digests, with the input given whole and in pieces, and then
 * from many threads at once. Both tests go through one helper that runs a context from init to
 * final.
 */
#include "platform/desktop/common_crypto/common_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The chunk must not be 0, or the loop would not advance. An empty text makes no update call at
// all, and its digest must still be right.
std::string md5Hex(const std::string& text, size_t chunk) {
  CC_MD5_CTX c;
  CC_MD5_Init(&c);
  for (size_t i = 0; i < text.size(); i += chunk) {
    CC_MD5_Update(&c, text.data() + i, static_cast<CC_LONG>(std::min(chunk, text.size() - i)));
  }
  unsigned char md[CC_MD5_DIGEST_LENGTH];
  CC_MD5_Final(md, &c);
  std::string hex;
  char two[3];
  for (unsigned char b : md) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(CommonDigest, Rfc1321TestSuite) {
  struct Case {
    const char* input;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(md5Hex(c.input, 1000), c.md5);
    // The 80-character input goes as eleven pieces of 7 and one of 3; the tenth piece crosses
    // MD5's 64-byte block boundary.
    EXPECT_EQ(md5Hex(c.input, 7), c.md5);  // the same in pieces
  }
}

// Digests on many threads at once, the library's first use among them.
TEST(CommonDigest, ManyThreadsDigestAtOnce) {
  constexpr int kThreads = 16;
  const std::string text(100000, 'x');
  // Sized beforehand, so each thread writes only its own element and no lock is needed.
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each round overwrites the last, so round 19 remains: hence the 19 in the check below,
      // which uses another chunk size.
      for (int round = 0; round < 20; ++round) got[t] = md5Hex(text.substr(0, 1000 * t + round), 333);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], md5Hex(text.substr(0, 1000 * t + 19), 1000)) << t;
}

}  // namespace

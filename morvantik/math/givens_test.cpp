/*
 * Checks the exported rotation and sign transfer on small known values, including aliased output
 * and signed zeros.
 */
#include "morvantik/math/givens.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(G1, RotationsOfKnownPairs) {
  // For (0, -2) the rotation divides by b: the root is 1, so s = -1, c = 0 and sigma = 2.
  struct Case {
    float a, b, c, s, sig;
  } cases[] = {{3, 4, 0.6f, 0.8f, 5}, {-4, 3, -0.8f, 0.6f, 5}, {0, 0, 0, 1, 0}, {0, -2, 0, -1, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "(" << k.a << ", " << k.b << ")");
    float c = -9, s = -9, sig = -9;
    g1(&k.a, &k.b, &c, &s, &sig);
    EXPECT_FLOAT_EQ(c, k.c);
    EXPECT_FLOAT_EQ(s, k.s);
    EXPECT_FLOAT_EQ(sig, k.sig);
  }
}

TEST(G1, SigmaMayOverwriteEitherInput) {
  float a = 3, b = 4, c, s;
  g1(&a, &b, &c, &s, &a);
  EXPECT_FLOAT_EQ(a, 5);
  EXPECT_FLOAT_EQ(c, 0.6f);
  float a2 = 3, b2 = 4;
  // Here sigma replaces the value it is scaled from: 4 * 1.25 = 5.
  g1(&a2, &b2, &c, &s, &b2);
  EXPECT_FLOAT_EQ(b2, 5);
  EXPECT_FLOAT_EQ(s, 0.8f);
}

TEST(DSign, TransfersTheSignKeepingNegativeZero) {
  EXPECT_EQ(d_sign(3, -0.0f), 3);
  EXPECT_EQ(d_sign(3, -2), -3);
  EXPECT_EQ(d_sign(-3, 2), 3);
  const float z = d_sign(-0.0f, 1);
  EXPECT_EQ(z, 0.0f);
  // The equality above also holds for +0, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(z));
}

}  // namespace

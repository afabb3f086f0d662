/*
 * Exercises h12 through its C entry point: mode 1 builds a transformation into u and up, which
 * mode 2 then reads back to change other vectors. The cases cover the early returns, the
 * arithmetic on multiples of (3, 4) and the strides.
 */
#include "morvantik/math/householder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "morvantik/math/nnls.h"

namespace {

// Supplies the addresses h12 wants for its positions and strides; u is contiguous here, so a
// strided pivot vector needs a direct call.
int call(int mode, int p, int l1, int m, float* u, float* up, float* c, int ncv, int ice = 1, int icv = 1) {
  const int iue = 1;
  return h12(mode, &p, &l1, m, u, &iue, up, c, &ice, &icv, &ncv);
}

// Unlike ==, this tells -0 from +0.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(H12, OutOfRangePositionsWriteNothing) {
  struct Case {
    const char* name;
    int p, l1, m;
  } cases[] = {{"pivot 0", 0, 2, 3}, {"pivot at l1", 2, 2, 3}, {"pivot past l1", 3, 2, 3}, {"l1 past m", 1, 4, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float u[3] = {3, 4, 5};
    float up = 42;
    float v[3] = {1, 2, 3};
    EXPECT_EQ(call(1, c.p, c.l1, c.m, u, &up, v, 1), 0);
    EXPECT_EQ(up, 42);
    EXPECT_EQ(u[0], 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
  }
}

TEST(H12, ConstructsAndAppliesTheThreeFourFiveReflection) {
  float u[2] = {3, 4};
  float up = 0;
  float dummy = 0;
  // The largest magnitude is 4, so the norm is 4 * sqrt(0.5625 + 1) = 5; it takes the sign
  // opposite to u(p), giving up = 3 + 5 = 8. With ncv = 0 nothing is applied.
  call(1, 1, 2, 2, u, &up, &dummy, 0);
  EXPECT_EQ(u[0], -5.0f);
  EXPECT_EQ(up, 8.0f);
  EXPECT_EQ(u[1], 4.0f);

  float v[2] = {3, 4};
  // b = -5 * 8 = -40 and the product is 3*8 + 4*4 = 40, so the factor is about -1: 3 - 8 = -5 and
  // 4 - 4 = 0.
  call(2, 1, 2, 2, u, &up, v, 1);
  EXPECT_FLOAT_EQ(v[0], -5.0f);
  EXPECT_NEAR(v[1], 0.0f, 1e-6f);
}

TEST(H12, ZeroPivotVectorAndNonNegativeProductChangeNothing) {
  float u[3] = {0, 0, 0};
  float up = 7;
  float dummy = 0;
  // A largest magnitude of 0 returns before up is written, so 7 survives.
  call(1, 1, 2, 3, u, &up, &dummy, 0);
  EXPECT_EQ(up, 7);
  EXPECT_EQ(u[0], 0);

  float v[3] = {1, 2, 3};
  call(2, 1, 2, 3, u, &up, v, 1);  // stored pivot 0
  EXPECT_EQ(v[0], 1);

  float w[3] = {1, 1, 1};
  float positive = 1;  // up * u(p) >= 0
  call(2, 1, 2, 3, w, &positive, v, 1);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  call(2, 1, 2, 3, w, &positive, v, 0);
  EXPECT_EQ(v[1], 2);
}

TEST(H12, VectorOrthogonalToWStaysBitForBit) {
  float u[2] = {3, 4};
  float up = 0;
  float dummy = 0;
  call(1, 1, 2, 2, u, &up, &dummy, 0);  // w = (8, 4)
  float v[2] = {-0.5f, 1.0f};           // 8*(-0.5) + 4*1 = 0
  call(2, 1, 2, 2, u, &up, v, 1);
  // A zero product skips the update of that vector altogether.
  EXPECT_TRUE(sameBits(v[0], -0.5f));
  EXPECT_TRUE(sameBits(v[1], 1.0f));
}

TEST(H12, WalksRowsAndSeveralVectorsThroughIncrements) {
  // A 2x3 column-major matrix with leading dimension 3: the pivot vector is
  // row 1 (increment 3), the vectors are rows 2 and 3... of a second matrix.
  float rowMajorU[6] = {3, 0, 0, 4, 0, 0};  // u(1) = 3, u(2) = 4 with iue = 3
  float up = 0;
  float dummy = 0;
  const int p = 1, l1 = 2, iue = 3, one = 1, zero = 0;
  h12(1, &p, &l1, 2, rowMajorU, &iue, &up, &dummy, &one, &one, &zero);
  EXPECT_EQ(rowMajorU[0], -5.0f);
  float c[4] = {3, 4, 6, 8};  // two vectors of two elements, icv = 2
  const int ice = 1, icv = 2, ncv = 2;
  h12(2, &p, &l1, 2, rowMajorU, &iue, &up, c, &ice, &icv, &ncv);
  EXPECT_FLOAT_EQ(c[0], -5.0f);
  EXPECT_NEAR(c[1], 0.0f, 1e-6f);
  // The second vector doubles the first: its product is 80, the factor -2, and 6 - 16 = -10.
  EXPECT_FLOAT_EQ(c[2], -10.0f);
  EXPECT_NEAR(c[3], 0.0f, 1e-6f);
}

}  // namespace

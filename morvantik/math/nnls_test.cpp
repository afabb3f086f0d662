/*
 * Tests the exported nnls, and so whichever build it picks on the machine running them. Small
 * cases with answers worked out by hand go through solve(), which supplies the work space, while
 * the tests that inspect the caller's arrays call nnls directly. A larger generated problem has no
 * stored answer and is judged by the optimality conditions instead.
 */
#include "morvantik/math/nnls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The initial values cannot pass for a solved result: a norm is not negative, and mode 0 is not a
// status of the solver.
struct Result {
  std::vector<float> x;
  float rnorm = -1;
  int mode = 0;
};

// Takes a and b by value because the solver overwrites them, so the caller's vectors keep the
// original problem. The -7 fill would show an x entry left unwritten, as a solution has no
// negative entries.
Result solve(std::vector<float> a, int mda, int m, int n, std::vector<float> b) {
  Result r;
  r.x.assign(static_cast<size_t>(std::max(n, 1)), -7.0f);
  std::vector<float> w(r.x.size()), zz(static_cast<size_t>(std::max(m, 1)));
  std::vector<int> index(r.x.size());
  EXPECT_EQ(nnls(a.data(), mda, m, n, b.data(), r.x.data(), &r.rnorm, w.data(), zz.data(), index.data(), &r.mode), 0);
  return r;
}

TEST(Nnls, BadDimensionsWriteNothing) {
  for (auto [m, n] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 1}}) {
    SCOPED_TRACE(testing::Message() << m << "x" << n);
    std::vector<float> a{1, 2, 3, 4};
    std::vector<float> b{5, 6};
    std::vector<float> x{-7, -7}, w(2), zz(2);
    std::vector<int> index{9, 9};
    float rnorm = -1;
    int mode = 0;
    nnls(a.data(), 2, m, n, b.data(), x.data(), &rnorm, w.data(), zz.data(), index.data(), &mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(rnorm, -1);
    EXPECT_EQ(x[0], -7);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(index[0], 9);
  }
}

// The last case by hand: x = (0, 0.5) gives Ax = (-0.5, 0.5), the residual b - Ax is (-0.5, -0.5),
// and its norm is sqrt(0.5).
TEST(Nnls, SmallProblems) {
  struct Case {
    const char* name;
    std::vector<float> a;
    int m, n;
    std::vector<float> b, x;
    float rnorm;
  } cases[] = {
      {"scalar", {2}, 1, 1, {4}, {2}, 0},
      {"negative dual: nothing enters", {1}, 1, 1, {-1}, {0}, 1},
      {"identity with a negative target", {1, 0, 0, 1}, 2, 2, {1, -1}, {1, 0}, 1},
      // Both duals are 1; column 1 enters, then column 2 drives it back to 0.
      {"column enters and leaves again", {-1, 2, -1, 1}, 2, 2, {-1, 0}, {0, 0.5f}, std::sqrt(0.5f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = solve(c.a, c.m, c.m, c.n, c.b);
    EXPECT_EQ(r.mode, 1);
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(r.x[j], c.x[j], 1e-6f) << "x(" << j + 1 << ")";
    EXPECT_NEAR(r.rnorm, c.rnorm, 1e-6f);
  }
}

TEST(Nnls, RowsBeyondMOfEachColumnAreNeverTouched) {
  const float sentinel = 12345.0f;
  // m = 2, n = 2, mda = 4: rows 3 and 4 of each column are sentinels.
  std::vector<float> a{-1, 2, sentinel, sentinel, -1, 1, sentinel, sentinel};
  std::vector<float> b{-1, 0};
  std::vector<float> x(2), w(2), zz(2);
  std::vector<int> index(2);
  float rnorm;
  int mode;
  nnls(a.data(), 4, 2, 2, b.data(), x.data(), &rnorm, w.data(), zz.data(), index.data(), &mode);
  EXPECT_EQ(mode, 1);
  EXPECT_NEAR(x[1], 0.5f, 1e-6f);
  // With mda = 4, rows 3 and 4 are a[2] and a[3] in column 1, a[6] and a[7] in column 2. The
  // comparison is exact, since even a rewritten, rounded value would be a touch.
  for (int i : {2, 3, 6, 7}) EXPECT_EQ(a[i], sentinel) << i;
}

TEST(Nnls, SolutionSatisfiesTheOptimalityConditions) {
  // A seeded, over-determined problem: x >= 0, and the gradient A'(b - Ax) is
  // <= 0 on the zero components and ~0 on the positive ones.
  const int m = 30, n = 12;
  std::vector<float> a(m * n), b(m);
  unsigned state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // Sixteen bits of the state scaled to [-1, 1): 0 gives -1 and 65535 gives about 0.99997.
    return static_cast<float>((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  };
  for (float& v : a) v = next();
  for (float& v : b) v = next();
  Result r = solve(a, m, m, n, b);
  ASSERT_EQ(r.mode, 1);
  for (int j = 0; j < n; ++j) {
    // g is entry j of A'(b - Ax), summed in double so that the check adds little rounding of its
    // own. A clearly positive g on a zero component would mean that raising x[j] still lowers the
    // residual.
    double g = 0;
    for (int i = 0; i < m; ++i) {
      double res = b[i];
      for (int k = 0; k < n; ++k) res -= static_cast<double>(a[i + k * m]) * r.x[k];
      g += a[i + j * m] * res;
    }
    EXPECT_GE(r.x[j], 0.0f);
    if (r.x[j] > 0)
      EXPECT_NEAR(g, 0.0, 1e-4) << j;
    else
      EXPECT_LE(g, 1e-4) << j;
  }
}

}  // namespace

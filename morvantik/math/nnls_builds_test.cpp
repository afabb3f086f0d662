// The SIMD builds of the solver against the scalar reference: every output
// (a, b, x, the dual vector, the index, rnorm, mode) bit for bit, on seeded
// problems of the kinds the cross-check with SciPy uses.
#include "morvantik/math/internal/nnls_builds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using layer::math::NnlsFunction;

struct Problem {
  std::string name;
  int mda, m, n;
  std::vector<float> a, b;
};

// Gaussian entries; "deficient" repeats column 1 as the last column and column
// 3 in the middle and zeroes column 2, as in the cross-check. Rows past m hold
// a sentinel.
Problem makeProblem(std::mt19937& random, const std::string& kind, int m, int n, int padding) {
  std::normal_distribution<float> gaussian;
  Problem p{kind + " " + std::to_string(m) + "x" + std::to_string(n) + " mda+" + std::to_string(padding),
            m + padding,
            m,
            n,
            {},
            {}};
  p.a.assign(static_cast<size_t>(p.mda) * n, 12345.0f);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) p.a[static_cast<size_t>(j) * p.mda + i] = gaussian(random);
  if (kind == "deficient") {
    auto column = [&](int j) { return p.a.begin() + static_cast<long>(j) * p.mda; };
    std::copy(column(0), column(0) + m, column(n - 1));
    std::fill(column(1), column(1) + m, 0.0f);
    std::copy(column(2), column(2) + m, column(n / 2));
  }
  p.b.resize(m);
  for (float& v : p.b) v = gaussian(random);
  return p;
}

std::vector<Problem> problems() {
  std::mt19937 random(20261221);
  std::vector<Problem> all;
  auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int k = 0; k < 60; ++k) {
    const int padding = k % 4 == 3 ? uniform(1, 9) : 0;
    const int n = uniform(1, 40);
    switch (k % 3) {
      case 0:
        all.push_back(makeProblem(random, "tall", n + uniform(0, 2 * n + 5), n, padding));
        break;
      case 1: {
        const int m = uniform(1, 30);
        all.push_back(makeProblem(random, "wide", m, m + uniform(1, 30), padding));
        break;
      }
      default: {
        const int columns = uniform(3, 30);
        all.push_back(makeProblem(random, "deficient", columns + uniform(0, 20), columns, padding));
      }
    }
  }
  // Large enough for many whole vectors of rows and columns, and for columns
  // that leave the positive set again.
  all.push_back(makeProblem(random, "tall", 203, 101, 0));
  all.push_back(makeProblem(random, "tall", 157, 150, 3));
  all.push_back(makeProblem(random, "wide", 90, 170, 0));
  return all;
}

struct Outputs {
  std::vector<float> a, b, x, w;
  std::vector<int> index;
  float rnorm = -1;
  int mode = 0;
};

Outputs run(NnlsFunction solver, const Problem& p) {
  Outputs o{p.a, p.b, std::vector<float>(p.n, -7.0f), std::vector<float>(p.n, -7.0f), std::vector<int>(p.n, -7)};
  std::vector<float> zz(p.m);
  solver(o.a.data(), p.mda, p.m, p.n, o.b.data(), o.x.data(), &o.rnorm, o.w.data(), zz.data(), o.index.data(), &o.mode);
  return o;
}

template <class T>
bool sameBits(const std::vector<T>& x, const std::vector<T>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

TEST(NnlsBuilds, SimdBuildsGiveTheScalarResultsBitForBit) {
  std::vector<layer::math::NnlsBuild> builds = layer::math::runnableNnlsBuilds();
  builds.erase(builds.begin());  // the reference itself
  for (const Problem& p : problems()) {
    SCOPED_TRACE(p.name);
    const Outputs reference = run(&layer::math::nnlsScalar, p);
    for (const auto& [name, solver] : builds) {
      SCOPED_TRACE(name);
      const Outputs o = run(solver, p);
      EXPECT_TRUE(sameBits(o.a, reference.a)) << "a";
      EXPECT_TRUE(sameBits(o.b, reference.b)) << "b";
      EXPECT_TRUE(sameBits(o.x, reference.x)) << "x";
      EXPECT_TRUE(sameBits(o.w, reference.w)) << "w";
      EXPECT_EQ(o.index, reference.index);
      EXPECT_EQ(std::memcmp(&o.rnorm, &reference.rnorm, sizeof(float)), 0) << o.rnorm << " vs " << reference.rnorm;
      EXPECT_EQ(o.mode, reference.mode);
    }
  }
}

}  // namespace

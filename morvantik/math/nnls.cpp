#include "morvantik/math/nnls.h"

#include <cmath>

#include "morvantik/math/givens.h"
#include "morvantik/math/householder.h"

extern "C" {
const int c__0 = 0;
const int c__1 = 1;
const int c__2 = 2;
}

namespace {

// The problem with 1-based accessors, as the published algorithm counts.
struct Problem {
  float* a;
  long mda;
  int m;
  int n;
  float* b;
  float* x;
  float* w;
  float* zz;
  int* index;

  float& A(int i, int j) const { return a[(i - 1) + (j - 1) * mda]; }
  float* column(int j) const { return a + (j - 1) * mda; }
  float& B(int i) const { return b[i - 1]; }
  float& X(int j) const { return x[j - 1]; }
  float& W(int j) const { return w[j - 1]; }
  float& ZZ(int i) const { return zz[i - 1]; }
  int& INDEX(int t) const { return index[t - 1]; }

  void copyBIntoZz() const {
    for (int l = 1; l <= m; ++l) ZZ(l) = B(l);
  }

  // Back substitution on the triangular factor in the first q rows of the
  // columns index(1..q), from zz into zz(1..q).
  void solveTriangular(int q) const {
    int jj = 0;
    for (int L = 1; L <= q; ++L) {
      const int t = q + 1 - L;
      if (L != 1) {
        for (int r = 1; r <= t; ++r) ZZ(r) = ZZ(r) - A(r, jj) * ZZ(t + 1);
      }
      jj = INDEX(t);
      ZZ(t) = ZZ(t) / A(t, jj);
    }
  }
};

}  // namespace

extern "C" int nnls(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz,
                    int* index, int* mode) {
  *mode = 1;
  if (m <= 0 || n <= 0) {
    *mode = 2;
    return 0;
  }
  const Problem P{a, mda, m, n, b, x, w, zz, index};
  const int itmax = 3 * n;
  int iter = 0;
  for (int j = 1; j <= n; ++j) {
    P.X(j) = 0.0f;
    P.INDEX(j) = j;
  }
  int q = 0;
  float up = 0.0f;
  float dummy = 0.0f;

  for (;;) {
    // A1: Z empty or as many columns as rows.
    if (q >= n || q >= m) break;

    // A2: dual vector for the columns of Z.
    for (int t = q + 1; t <= n; ++t) {
      const int j = P.INDEX(t);
      float sm = 0.0f;
      for (int l = q + 1; l <= m; ++l) sm = sm + P.A(l, j) * P.B(l);
      P.W(j) = sm;
    }

    // A3..A8: choose a column whose trial is accepted, or finish.
    int tstar = 0;
    int j = 0;
    bool accepted = false;
    for (;;) {
      float wmax = 0.0f;
      tstar = 0;
      for (int t = q + 1; t <= n; ++t) {
        const int jt = P.INDEX(t);
        if (P.W(jt) > wmax) {
          wmax = P.W(jt);
          tstar = t;
        }
      }
      if (tstar == 0) break;  // optimality conditions hold
      j = P.INDEX(tstar);

      const float asave = P.A(q + 1, j);
      const int pivot = q + 1;
      const int first = q + 2;
      h12(1, &pivot, &first, m, P.column(j), &c__1, &up, &dummy, &c__1, &c__1, &c__0);

      float unormSquares = 0.0f;
      for (int l = 1; l <= q; ++l) unormSquares = unormSquares + P.A(l, j) * P.A(l, j);
      const float unorm = std::sqrt(unormSquares);

      const float widened =
          static_cast<float>(static_cast<double>(unorm) + static_cast<double>(std::fabs(P.A(q + 1, j))) * 0.01);
      if (widened - unorm > 0.0f) {
        P.copyBIntoZz();
        h12(2, &pivot, &first, m, P.column(j), &c__1, &up, zz, &c__1, &c__1, &c__1);
        const float ztest = P.ZZ(q + 1) / P.A(q + 1, j);
        if (ztest > 0.0f) {
          accepted = true;
          break;
        }
      }
      P.A(q + 1, j) = asave;
      P.W(j) = 0.0f;
    }
    if (!accepted) break;

    // A9: move column j into P.
    for (int l = 1; l <= m; ++l) P.B(l) = P.ZZ(l);
    P.INDEX(tstar) = P.INDEX(q + 1);
    P.INDEX(q + 1) = j;
    ++q;
    const int after = q + 1;
    for (int t = q + 1; t <= n; ++t) {
      const int jj = P.INDEX(t);
      const int vstep = mda;
      h12(2, &q, &after, m, P.column(j), &c__1, &up, P.column(jj), &c__1, &vstep, &c__1);
    }
    if (q != m) {
      for (int l = q + 1; l <= m; ++l) P.A(l, j) = 0.0f;
    }
    P.W(j) = 0.0f;
    P.solveTriangular(q);

    // Inner loop: step towards the unconstrained solution of P, dropping the
    // columns that would go negative.
    bool limitReached = false;
    for (;;) {
      if (iter >= itmax) {
        *mode = 3;
        limitReached = true;
        break;
      }
      ++iter;

      float alpha = 2.0f;
      int jj = 0;
      for (int t = 1; t <= q; ++t) {
        const int l = P.INDEX(t);
        if (P.ZZ(t) <= 0.0f) {
          const float ratio = -P.X(l) / (P.ZZ(t) - P.X(l));
          if (alpha > ratio) {
            alpha = ratio;
            jj = t;
          }
        }
      }
      if (alpha == 2.0f) {
        for (int t = 1; t <= q; ++t) P.X(P.INDEX(t)) = P.ZZ(t);
        break;
      }
      for (int t = 1; t <= q; ++t) {
        const int l = P.INDEX(t);
        P.X(l) = (P.ZZ(t) - P.X(l)) * alpha + P.X(l);
      }

      int i = P.INDEX(jj);
      for (;;) {
        P.X(i) = 0.0f;
        if (jj != q) {
          for (int t = jj + 1; t <= q; ++t) {
            const int ii = P.INDEX(t);
            P.INDEX(t - 1) = ii;
            float cc;
            float ss;
            g1(&P.A(t - 1, ii), &P.A(t, ii), &cc, &ss, &P.A(t - 1, ii));
            P.A(t, ii) = 0.0f;
            for (int l = 1; l <= n; ++l) {
              if (l == ii) continue;
              const float tmp = P.A(t - 1, l);
              P.A(t - 1, l) = P.A(t, l) * ss + tmp * cc;
              P.A(t, l) = P.A(t, l) * cc - tmp * ss;
            }
            const float tmp = P.B(t - 1);
            P.B(t - 1) = ss * P.B(t) + tmp * cc;
            P.B(t) = cc * P.B(t) - tmp * ss;
          }
        }
        --q;
        P.INDEX(q + 1) = i;
        bool another = false;
        for (int t = 1; t <= q; ++t) {
          if (P.X(P.INDEX(t)) <= 0.0f) {
            i = P.INDEX(t);
            jj = t;
            another = true;
            break;
          }
        }
        if (!another) break;
      }
      P.copyBIntoZz();
      P.solveTriangular(q);
    }
    if (limitReached) break;
  }

  // Termination.
  if (q + 1 <= m) {
    float sm = 0.0f;
    for (int l = q + 1; l <= m; ++l) sm = sm + P.B(l) * P.B(l);
    *rnorm = std::sqrt(sm);
  } else {
    for (int jw = 1; jw <= n; ++jw) P.W(jw) = 0.0f;
    *rnorm = 0.0f;
  }
  return 0;
}

// Lawson and Hanson's H12, G1 and NNLS as templates on the working
// precision. The library exports the single-precision instances; a
// double-precision instance exists so that tests can compare the order of
// operations, step for step, with an independent double-precision
// implementation of the same published algorithm.
//
// Steps that the single-precision algorithm does in double (the square roots
// in H12 and G1, the independence test in NNLS) are written with an explicit
// widening to double; in the double instance the widening changes nothing.
// The order of every operation is fixed: callers compile these without
// floating-point contraction.
//
// Three steps of NNLS work on many columns that do not depend on one another:
// the dual vector (A2), applying a new Householder transformation to the
// columns of Z (A9) and the Givens rotations that restore the triangle (B5).
// They go through a column policy: ScalarColumns below is the reference, one
// column after the other; column_lanes.h gives each SIMD lane one column,
// with the same sequence of operations per column, so the results are the
// same to the last bit. Everything here has internal linkage, so that a
// translation unit built for a wider instruction set never lends its copy of
// a shared function to the baseline code at link time.
#pragma once

#include <cmath>

#include "morvantik/math/nnls.h"  // c__0, c__1, c__2

namespace layer::math::lawson_hanson {
namespace {

template <typename Real>
int h12(int mode, const int* lpivot, const int* l1, int m, Real* u, const int* iue, Real* up, Real* c, const int* ice,
        const int* icv, const int* ncv) {
  const int p = *lpivot;
  const int first = *l1;
  if (!(0 < p && p < first && first <= m)) return 0;

  const long ustep = *iue;
  auto U = [&](int i) -> Real& { return u[(i - 1) * ustep]; };

  Real cl = std::fabs(U(p));
  if (mode != 2) {
    for (int i = first; i <= m; ++i) {
      const Real mag = std::fabs(U(i));
      if (cl <= mag) cl = mag;
    }
    if (cl <= Real(0)) return 0;
    const Real clinv = Real(1) / cl;
    const Real lead = clinv * U(p);
    Real sm = lead * lead;
    for (int i = first; i <= m; ++i) {
      const Real scaled = U(i) * clinv;
      sm = scaled * scaled + sm;
    }
    cl = static_cast<Real>(static_cast<double>(cl) * std::sqrt(static_cast<double>(sm)));
    if (U(p) > Real(0)) cl = -cl;
    *up = U(p) - cl;
    U(p) = cl;
  } else if (cl <= Real(0)) {
    return 0;
  }

  if (*ncv <= 0) return 0;
  const Real b = U(p) * *up;
  if (b >= Real(0)) return 0;
  const Real binv = Real(1) / b;

  const long estep = *ice;
  const long vstep = *icv;
  for (int k = 0; k < *ncv; ++k) {
    Real* v = c + k * vstep;
    auto C = [&](int i) -> Real& { return v[(i - 1) * estep]; };
    Real sm = C(p) * *up;
    for (int i = first; i <= m; ++i) sm = C(i) * U(i) + sm;
    if (sm == Real(0)) continue;
    sm = sm * binv;
    C(p) = C(p) + *up * sm;
    for (int i = first; i <= m; ++i) C(i) = U(i) * sm + C(i);
  }
  return 0;
}

// sqrt(1 + r^2): the square taken in the working precision, the rest in double.
template <typename Real>
Real hypotenuseOfUnitAnd(Real r) {
  const Real square = r * r;
  return static_cast<Real>(std::sqrt(static_cast<double>(square) + 1.0));
}

template <typename Real>
Real d_sign(Real a, Real b) {
  const Real magnitude = a >= Real(0) ? a : -a;
  return b >= Real(0) ? magnitude : -magnitude;
}

template <typename Real>
int g1(const Real* a, const Real* b, Real* c, Real* s, Real* sig) {
  if (std::fabs(*a) > std::fabs(*b)) {
    const Real xr = *b / *a;
    const Real yr = hypotenuseOfUnitAnd(xr);
    *c = d_sign(Real(1) / yr, *a);
    *s = *c * xr;
    *sig = std::fabs(*a) * yr;
  } else if (*b != Real(0)) {
    const Real xr = *a / *b;
    const Real yr = hypotenuseOfUnitAnd(xr);
    *s = d_sign(Real(1) / yr, *b);
    *c = *s * xr;
    *sig = std::fabs(*b) * yr;
  } else {
    *sig = Real(0);
    *c = Real(0);
    *s = Real(1);
  }
  return 0;
}

// The problem with 1-based accessors, as the published algorithm counts.
template <typename Real>
struct Problem {
  Real* a;
  long mda;
  int m;
  int n;
  Real* b;
  Real* x;
  Real* w;
  Real* zz;
  int* index;

  Real& A(int i, int j) const { return a[(i - 1) + (j - 1) * mda]; }
  Real* column(int j) const { return a + (j - 1) * mda; }
  Real& B(int i) const { return b[i - 1]; }
  Real& X(int j) const { return x[j - 1]; }
  Real& W(int j) const { return w[j - 1]; }
  Real& ZZ(int i) const { return zz[i - 1]; }
  int& INDEX(int t) const { return index[t - 1]; }

  void copyBIntoZz() const {
    for (int l = 1; l <= m; ++l) ZZ(l) = B(l);
  }

  // Back substitution on the triangular factor in the first q rows of the
  // columns index(1..q), from zz into zz(1..q). Columns::eliminate(zz, c, t, s)
  // does zz(r) = zz(r) - c(r) * s for r = 1..t.
  template <class Columns>
  void solveTriangular(int q) const {
    int jj = 0;
    for (int L = 1; L <= q; ++L) {
      const int t = q + 1 - L;
      if (L != 1) Columns::eliminate(zz, column(jj), t, ZZ(t + 1));
      jj = INDEX(t);
      ZZ(t) = ZZ(t) / A(t, jj);
    }
  }
};

// The column steps one column at a time, exactly as the published algorithm
// writes them.
template <typename Real>
struct ScalarColumns {
  // A2: w(j) = sum of A(l, j) * b(l), l = q+1..m, for the columns j of Z.
  static void dualVector(const Problem<Real>& P, int q) {
    for (int t = q + 1; t <= P.n; ++t) {
      const int j = P.INDEX(t);
      Real sm = Real(0);
      for (int l = q + 1; l <= P.m; ++l) sm = sm + P.A(l, j) * P.B(l);
      P.W(j) = sm;
    }
  }

  // A9.3: the transformation stored in column j (pivot q, up) applied to the
  // columns of Z, positions q+1..n.
  static void applyHouseholder(const Problem<Real>& P, int q, int j, Real* up) {
    const int after = q + 1;
    const int vstep = static_cast<int>(P.mda);
    for (int t = q + 1; t <= P.n; ++t) {
      h12(2, &q, &after, P.m, P.column(j), &c__1, up, P.column(P.INDEX(t)), &c__1, &vstep, &c__1);
    }
  }

  // Back substitution: zz[r] = zz[r] - c[r] * s for r < count.
  static void eliminate(Real* zz, const Real* c, int count, Real s) {
    for (int r = 0; r < count; ++r) zz[r] = zz[r] - c[r] * s;
  }

  // B5.2: rows t-1 and t of every column but ii turned by (cc, ss).
  static void rotateRows(const Problem<Real>& P, int t, int ii, Real cc, Real ss) {
    for (int l = 1; l <= P.n; ++l) {
      if (l == ii) continue;
      const Real tmp = P.A(t - 1, l);
      P.A(t - 1, l) = P.A(t, l) * ss + tmp * cc;
      P.A(t, l) = P.A(t, l) * cc - tmp * ss;
    }
  }
};

template <typename Real, class Columns = ScalarColumns<Real>>
int nnls(Real* a, int mda, int m, int n, Real* b, Real* x, Real* rnorm, Real* w, Real* zz, int* index, int* mode) {
  *mode = 1;
  if (m <= 0 || n <= 0) {
    *mode = 2;
    return 0;
  }
  const Problem<Real> P{a, mda, m, n, b, x, w, zz, index};
  const int itmax = 3 * n;
  int iter = 0;
  for (int j = 1; j <= n; ++j) {
    P.X(j) = Real(0);
    P.INDEX(j) = j;
  }
  int q = 0;
  Real up = Real(0);
  Real dummy = Real(0);

  for (;;) {
    // A1: Z empty or as many columns as rows.
    if (q >= n || q >= m) break;

    // A2: dual vector for the columns of Z.
    Columns::dualVector(P, q);

    // A3..A8: choose a column whose trial is accepted, or finish.
    int tstar = 0;
    int j = 0;
    bool accepted = false;
    for (;;) {
      Real wmax = Real(0);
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

      const Real asave = P.A(q + 1, j);
      const int pivot = q + 1;
      const int first = q + 2;
      h12(1, &pivot, &first, m, P.column(j), &c__1, &up, &dummy, &c__1, &c__1, &c__0);

      Real unormSquares = Real(0);
      for (int l = 1; l <= q; ++l) unormSquares = unormSquares + P.A(l, j) * P.A(l, j);
      const Real unorm = std::sqrt(unormSquares);

      const Real widened =
          static_cast<Real>(static_cast<double>(unorm) + static_cast<double>(std::fabs(P.A(q + 1, j))) * 0.01);
      if (widened - unorm > Real(0)) {
        P.copyBIntoZz();
        h12(2, &pivot, &first, m, P.column(j), &c__1, &up, zz, &c__1, &c__1, &c__1);
        const Real ztest = P.ZZ(q + 1) / P.A(q + 1, j);
        if (ztest > Real(0)) {
          accepted = true;
          break;
        }
      }
      P.A(q + 1, j) = asave;
      P.W(j) = Real(0);
    }
    if (!accepted) break;

    // A9: move column j into P.
    for (int l = 1; l <= m; ++l) P.B(l) = P.ZZ(l);
    P.INDEX(tstar) = P.INDEX(q + 1);
    P.INDEX(q + 1) = j;
    ++q;
    Columns::applyHouseholder(P, q, j, &up);
    if (q != m) {
      for (int l = q + 1; l <= m; ++l) P.A(l, j) = Real(0);
    }
    P.W(j) = Real(0);
    P.template solveTriangular<Columns>(q);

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

      Real alpha = Real(2);
      int jj = 0;
      for (int t = 1; t <= q; ++t) {
        const int l = P.INDEX(t);
        if (P.ZZ(t) <= Real(0)) {
          const Real ratio = -P.X(l) / (P.ZZ(t) - P.X(l));
          if (alpha > ratio) {
            alpha = ratio;
            jj = t;
          }
        }
      }
      if (alpha == Real(2)) {
        for (int t = 1; t <= q; ++t) P.X(P.INDEX(t)) = P.ZZ(t);
        break;
      }
      for (int t = 1; t <= q; ++t) {
        const int l = P.INDEX(t);
        P.X(l) = (P.ZZ(t) - P.X(l)) * alpha + P.X(l);
      }

      int i = P.INDEX(jj);
      for (;;) {
        P.X(i) = Real(0);
        if (jj != q) {
          for (int t = jj + 1; t <= q; ++t) {
            const int ii = P.INDEX(t);
            P.INDEX(t - 1) = ii;
            Real cc;
            Real ss;
            g1(&P.A(t - 1, ii), &P.A(t, ii), &cc, &ss, &P.A(t - 1, ii));
            P.A(t, ii) = Real(0);
            Columns::rotateRows(P, t, ii, cc, ss);
            const Real tmp = P.B(t - 1);
            P.B(t - 1) = ss * P.B(t) + tmp * cc;
            P.B(t) = cc * P.B(t) - tmp * ss;
          }
        }
        --q;
        P.INDEX(q + 1) = i;
        bool another = false;
        for (int t = 1; t <= q; ++t) {
          if (P.X(P.INDEX(t)) <= Real(0)) {
            i = P.INDEX(t);
            jj = t;
            another = true;
            break;
          }
        }
        if (!another) break;
      }
      P.copyBIntoZz();
      P.template solveTriangular<Columns>(q);
    }
    if (limitReached) break;
  }

  // Termination.
  if (q + 1 <= m) {
    Real sm = Real(0);
    for (int l = q + 1; l <= m; ++l) sm = sm + P.B(l) * P.B(l);
    *rnorm = std::sqrt(sm);
  } else {
    for (int jw = 1; jw <= n; ++jw) P.W(jw) = Real(0);
    *rnorm = Real(0);
  }
  return 0;
}

}  // namespace
}  // namespace layer::math::lawson_hanson

// The column steps of NNLS with one column per SIMD lane, written once over a
// small vector interface and compiled once per instruction set (each
// translation unit that includes this file defines its own `Ops` and gets its
// own copy of everything, as lawson_hanson.h explains).
//
// Every lane does exactly the scalar sequence of operations of its column, in
// the same order (a dot product is still summed in increasing row order, one
// multiplication and one addition per row, never fused), so the results are
// bit for bit those of ScalarColumns. What the lanes remove is the latency of
// one long dependent chain per column: W chains advance in one instruction.
//
// An interface `Ops` provides, for single precision:
//   V, W (floats per vector), zero(), broadcast(x), load/store (unaligned),
//   add, sub, mul (never fused with one another),
//   loadTransposed(cols, offset, rows): rows[r] lane k = cols[k][offset + r] for
//     r, k < W (W consecutive rows of W columns, transposed in registers),
//   gather(cols, offset): lane k = cols[k][offset],
//   loadPairs(cols, offset, first, second): lane k of first and second =
//     cols[k][offset] and cols[k][offset + 1],
//   storePairs(cols, offset, first, second): the reverse.
#pragma once

#include <algorithm>

#include "morvantik/math/internal/lawson_hanson.h"

namespace layer::math::lawson_hanson {
namespace {

template <class Ops>
struct ColumnLanes {
  using V = typename Ops::V;
  static constexpr int W = Ops::W;

  // Lane k: s = s_k, then s = cols[k][i] * weights[i] + s for i = 0..count-1.
  static V dotsDownColumns(const float* const cols[], const float* weights, int count, V s) {
    int i = 0;
    for (; i + W <= count; i += W) {
      V rows[W];
      Ops::loadTransposed(cols, i, rows);
#pragma GCC unroll 8
      for (int r = 0; r < W; ++r) s = Ops::add(Ops::mul(rows[r], Ops::broadcast(weights[i + r])), s);
    }
    for (; i < count; ++i) s = Ops::add(Ops::mul(Ops::gather(cols, i), Ops::broadcast(weights[i])), s);
    return s;
  }

  // c[i] = u[i] * s + c[i] for i = 0..count-1 (independent rows: along the column).
  static void addMultipleDownColumn(const float* u, float s, float* c, int count) {
    const V scale = Ops::broadcast(s);
    int i = 0;
    for (; i + W <= count; i += W) Ops::store(c + i, Ops::add(Ops::mul(Ops::load(u + i), scale), Ops::load(c + i)));
    for (; i < count; ++i) c[i] = u[i] * s + c[i];
  }

  // zz[r] = zz[r] - c[r] * s for r < count (independent rows: along the column).
  static void eliminate(float* zz, const float* c, int count, float s) {
    const V scale = Ops::broadcast(s);
    int r = 0;
    for (; r + W <= count; r += W) Ops::store(zz + r, Ops::sub(Ops::load(zz + r), Ops::mul(Ops::load(c + r), scale)));
    for (; r < count; ++r) zz[r] = zz[r] - c[r] * s;
  }

  // The columns index(t .. t+W-1) from row `row` on (0-based offsets into each
  // column). Lanes past position n repeat the first column: they are computed
  // and their results dropped.
  static int laneColumns(const Problem<float>& P, int t, int row, const float* cols[]) {
    const int lanes = std::min(W, P.n - t + 1);
    for (int k = 0; k < W; ++k) cols[k] = P.column(P.INDEX(t + (k < lanes ? k : 0))) + row;
    return lanes;
  }

  static void dualVector(const Problem<float>& P, int q) {
    for (int t = q + 1; t <= P.n; t += W) {
      const float* cols[W];
      const int lanes = laneColumns(P, t, q, cols);
      float sums[W];
      Ops::store(sums, dotsDownColumns(cols, P.b + q, P.m - q, Ops::zero()));
      for (int k = 0; k < lanes; ++k) P.W(P.INDEX(t + k)) = sums[k];
    }
  }

  // h12 in mode 2 with pivot q and range q+1..m on each column of Z; the tests
  // that depend only on the transformation are made once.
  static void applyHouseholder(const Problem<float>& P, int q, int j, float* up) {
    const int p = q, first = q + 1, m = P.m;
    if (!(0 < p && p < first && first <= m)) return;
    const float* u = P.column(j);
    if (std::fabs(u[p - 1]) <= 0.0f) return;
    const float b = u[p - 1] * *up;
    if (b >= 0.0f) return;
    const float binv = 1.0f / b;
    const int count = m - first + 1;
    for (int t = q + 1; t <= P.n; t += W) {
      const float* pivots[W];
      const int lanes = laneColumns(P, t, p - 1, pivots);
      const float* tails[W];
      for (int k = 0; k < W; ++k) tails[k] = pivots[k] + (first - p);
      const V start = Ops::mul(Ops::gather(pivots, 0), Ops::broadcast(*up));  // c(p) * up
      float sums[W];
      Ops::store(sums, dotsDownColumns(tails, u + first - 1, count, start));
      for (int k = 0; k < lanes; ++k) {
        float sm = sums[k];
        if (sm == 0.0f) continue;
        sm = sm * binv;
        float* c = P.column(P.INDEX(t + k));
        c[p - 1] = c[p - 1] + *up * sm;
        addMultipleDownColumn(u + first - 1, sm, c + first - 1, count);
      }
    }
  }

  // Rows t-1 and t of every column but ii, W columns at a time; the lanes of
  // column ii and of positions past n are loaded and stored back unchanged.
  static void rotateRows(const Problem<float>& P, int t, int ii, float cc, float ss) {
    const V c = Ops::broadcast(cc), s = Ops::broadcast(ss);
    int l = 1;
    for (; l + W - 1 <= P.n; l += W) {
      float* cols[W];
      for (int k = 0; k < W; ++k) cols[k] = P.column(l + k);
      V upper, lower;
      Ops::loadPairs(cols, t - 2, upper, lower);
      V newUpper = Ops::add(Ops::mul(lower, s), Ops::mul(upper, c));
      V newLower = Ops::sub(Ops::mul(lower, c), Ops::mul(upper, s));
      if (ii >= l && ii < l + W) {
        float keepUpper[W], keepLower[W], doneUpper[W], doneLower[W];
        Ops::store(keepUpper, upper), Ops::store(keepLower, lower);
        Ops::store(doneUpper, newUpper), Ops::store(doneLower, newLower);
        doneUpper[ii - l] = keepUpper[ii - l], doneLower[ii - l] = keepLower[ii - l];
        newUpper = Ops::load(doneUpper), newLower = Ops::load(doneLower);
      }
      Ops::storePairs(cols, t - 2, newUpper, newLower);
    }
    for (; l <= P.n; ++l) {
      if (l == ii) continue;
      const float tmp = P.A(t - 1, l);
      P.A(t - 1, l) = P.A(t, l) * ss + tmp * cc;
      P.A(t, l) = P.A(t, l) * cc - tmp * ss;
    }
  }
};

}  // namespace
}  // namespace layer::math::lawson_hanson

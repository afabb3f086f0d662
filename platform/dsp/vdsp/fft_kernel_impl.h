// The transform written once over a small vector interface, compiled once per
// instruction set: each translation unit that includes this file defines its
// own vector operations and gets its own copy of every function (all of it is
// in an unnamed namespace, so code built for AVX2 never stands in for code
// built for the baseline at link time). Only intrinsics and plain arithmetic
// are used here for the same reason: no inline function of a shared header.
//
// A vector interface `Ops` provides:
//   V, W (floats per vector), load/store (unaligned), add, sub, mul,
//   mulAdd(a, b, c) = a*b + c, mulSub(a, b, c) = a*b - c, neg, reverse (lanes
//   in reverse order), transposeSquare (W vectors as a W x W matrix), Narrow
//   (the same operations on four lanes, for short bit reversals, the 16-point
//   transform and the last pairs of short spectra; the scalar interface is its
//   own Narrow),
//   and kHasLastTwo with radix4LastTwo (the stages over 16 and 4 points in one
//   pass, which every vector kernel needs: their quarters are shorter than a
//   vector); optionally radix4LevelTwo (the stage over blocks of 4 alone, with
//   its twiddles, where a four-lane kernel's rounding matches the scalar one),
//   and kRadix16Pass (true: the stages in the cache go two at a time through
//   registers, radix16Stage; without it, one radix-4 stage a pass).
#pragma once

#include <cstddef>

#include "platform/dsp/vdsp/fft_tables.h"

namespace layer::dsp::internal {
namespace {

struct ScalarOps {
  using V = float;
  static constexpr size_t W = 1;
  static V load(const float* p) { return *p; }
  static void store(float* p, V v) { *p = v; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static V mulAdd(V a, V b, V c) { return a * b + c; }
  static V mulSub(V a, V b, V c) { return a * b - c; }
  static V neg(V a) { return -a; }
  static V reverse(V a) { return a; }
  static void transposeSquare(V*) {}
  using Narrow = ScalarOps;
  static constexpr bool kHasLastTwo = false;
  static void radix4LastTwo(float*, float*, size_t, size_t, const float*) {}
};

// Four complex vectors: the inputs or the outputs of one radix-4 butterfly.
template <class Ops>
struct Quad {
  typename Ops::V r[4], i[4];
};

// The forward radix-4 butterfly on a[0..3] = x[j], x[j+q], x[j+2q], x[j+3q].
// The results come in memory order of the decimation-in-frequency stage: the
// sums for frequencies 0, 2, 1, 3 (mod 4), so that the whole transform ends in
// plain bit-reversed order.
template <class Ops>
inline Quad<Ops> butterfly4(const Quad<Ops>& a) {
  using O = Ops;
  const auto t0r = O::add(a.r[0], a.r[2]), t0i = O::add(a.i[0], a.i[2]);
  const auto t1r = O::sub(a.r[0], a.r[2]), t1i = O::sub(a.i[0], a.i[2]);
  const auto t2r = O::add(a.r[1], a.r[3]), t2i = O::add(a.i[1], a.i[3]);
  const auto t3r = O::sub(a.r[1], a.r[3]), t3i = O::sub(a.i[1], a.i[3]);
  Quad<Ops> y;
  y.r[0] = O::add(t0r, t2r), y.i[0] = O::add(t0i, t2i);
  y.r[1] = O::sub(t0r, t2r), y.i[1] = O::sub(t0i, t2i);
  y.r[2] = O::add(t1r, t3i), y.i[2] = O::sub(t1i, t3r);  // t1 - i t3
  y.r[3] = O::sub(t1r, t3i), y.i[3] = O::add(t1i, t3r);  // t1 + i t3
  return y;
}

// The twiddles of the stage over blocks of 16, for kernels that take the last
// two stages in one pass: w^j, w^2j, w^3j, each in both halves of a vector
// wider than four lanes.
template <class Ops>
struct LastTwoFactors {
  typename Ops::V w1r, w1i, w2r, w2i, w3r, w3i;
};

// (yr + i yi) * (wr + i wi), in place.
template <class Ops>
inline void multiplyBy(typename Ops::V& yr, typename Ops::V& yi, typename Ops::V wr, typename Ops::V wi) {
  const auto r = Ops::mulSub(yr, wr, Ops::mul(yi, wi));
  yi = Ops::mulAdd(yr, wi, Ops::mul(yi, wr));
  yr = r;
}

// Stages that stay within blocks of 2^kBlockLog2 points run block by block, so
// that every stage of a block finds its data in the cache.
inline constexpr unsigned kBlockLog2 = 12;
// The stages over longer blocks run one radix-4 stage at a time over the whole
// array (after one radix-2 stage when log2 m is odd): each reads and writes
// eight rows of points and six of twiddles, few enough for the hardware
// prefetchers to follow, where two stages at once (16 rows of points, 12 of
// twiddles, through a buffer or in registers) measured 10 to 20 % slower from
// 2^13 points on, although they pass over the array half as often. Below
// 2^kRadix2FirstMinLog2 points the array fits in the first-level cache, and
// the radix-8 pass (radix8Stage) is the faster first stage.
inline constexpr unsigned kRadix2FirstMinLog2 = 13;
// Up to 2^kMaxShortLog2m complex points the transform has straight-line forms
// of its own: the stages of the long path need whole groups of 32 points.
inline constexpr unsigned kMaxShortLog2m = 4;

template <class Ops>
struct Fft {
  using O = Ops;
  using V = typename Ops::V;
  static constexpr size_t W = Ops::W;

  // One radix-4 decimation-in-frequency stage over the blocks of L = 2^l points
  // in [begin, end).
  static void radix4Stage(float* re, float* im, size_t begin, size_t end, unsigned l, const FftTables& tables) {
    const size_t points = size_t{1} << l, q = points / 4;
    const float* tw = tables.stage[l];
    if (q < W) {
      // Reached by four-lane kernels at m = 32 (radix8Stage, then this stage
      // over blocks of 4), where a kernel may have a vector form of its own.
      if constexpr (requires { O::radix4LevelTwo(re, im, begin, end, tw); }) {
        if (l == 2) return O::radix4LevelTwo(re, im, begin, end, tw);
      }
      Fft<ScalarOps>::radix4Stage(re, im, begin, end, l, tables);
      return;
    }
    const size_t s = stageStride(l);
    for (size_t b = begin; b < end; b += points) {
      // Two butterflies an iteration give the out-of-order core independent
      // work across the loop's own bookkeeping (3 to 5 % faster; four are not).
#pragma GCC unroll 2
      for (size_t j = 0; j < q; j += W) radix4Between(re + b + j, im + b + j, q, re + b + j, im + b + j, q, tw, s, j);
    }
  }

  // The radix-4 butterfly of a stage over blocks of L points from the W points
  // at from[0], from[fq], from[2fq], from[3fq] (and i) to the points at to[0],
  // to[tq], ... (the same points when in place), the first of them at j < L/4
  // in its block; tw and s are the stage's twiddles and their stride.
  [[gnu::always_inline]] static void radix4Between(const float* fromR, const float* fromI, size_t fq, float* toR,
                                                   float* toI, size_t tq, const float* tw, size_t s, size_t j) {
    Quad<Ops> a;
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) a.r[p] = O::load(fromR + p * fq), a.i[p] = O::load(fromI + p * fq);
    Quad<Ops> y = butterfly4<Ops>(a);
    multiplyBy<Ops>(y.r[1], y.i[1], O::load(tw + 2 * s + j), O::load(tw + 3 * s + j));
    multiplyBy<Ops>(y.r[2], y.i[2], O::load(tw + j), O::load(tw + s + j));
    multiplyBy<Ops>(y.r[3], y.i[3], O::load(tw + 4 * s + j), O::load(tw + 5 * s + j));
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) O::store(toR + p * tq, y.r[p]), O::store(toI + p * tq, y.i[p]);
  }

  // Two radix-4 stages in one pass: the stage over blocks of L = 2^l points and
  // the stage over their quarters. The 16 points j + v L/16 + u L/4 (u, v < 4)
  // only meet one another in these two stages, so they go through both in
  // registers. Needs L/16 >= W.
  static void radix16Stage(float* re, float* im, size_t begin, size_t end, unsigned l, const FftTables& tables) {
    const size_t points = size_t{1} << l, q = points / 4, q4 = q / 4;
    const float* tw = tables.stage[l];
    const float* inner = tables.stage[l - 2];
    const size_t s = stageStride(l), si = stageStride(l - 2);
    for (size_t b = begin; b < end; b += points) {
      float* r = re + b;
      float* i = im + b;
      for (size_t j = 0; j < q4; j += W) {
        Quad<Ops> mid[4];
#pragma GCC unroll 8
        for (size_t v = 0; v < 4; ++v) {
          const size_t at = j + v * q4;
          Quad<Ops> a;
#pragma GCC unroll 8
          for (size_t u = 0; u < 4; ++u) a.r[u] = O::load(r + at + u * q), a.i[u] = O::load(i + at + u * q);
          mid[v] = butterfly4<Ops>(a);
          multiplyBy<Ops>(mid[v].r[1], mid[v].i[1], O::load(tw + 2 * s + at), O::load(tw + 3 * s + at));
          multiplyBy<Ops>(mid[v].r[2], mid[v].i[2], O::load(tw + at), O::load(tw + s + at));
          multiplyBy<Ops>(mid[v].r[3], mid[v].i[3], O::load(tw + 4 * s + at), O::load(tw + 5 * s + at));
        }
        const V w1r = O::load(inner + j), w1i = O::load(inner + si + j), w2r = O::load(inner + 2 * si + j);
        const V w2i = O::load(inner + 3 * si + j), w3r = O::load(inner + 4 * si + j), w3i = O::load(inner + 5 * si + j);
#pragma GCC unroll 8
        for (size_t c = 0; c < 4; ++c) {
          Quad<Ops> a;
#pragma GCC unroll 8
          for (size_t v = 0; v < 4; ++v) a.r[v] = mid[v].r[c], a.i[v] = mid[v].i[c];
          Quad<Ops> y = butterfly4<Ops>(a);
          multiplyBy<Ops>(y.r[1], y.i[1], w2r, w2i);
          multiplyBy<Ops>(y.r[2], y.i[2], w1r, w1i);
          multiplyBy<Ops>(y.r[3], y.i[3], w3r, w3i);
#pragma GCC unroll 8
          for (size_t d = 0; d < 4; ++d) {
            O::store(r + c * q + d * q4 + j, y.r[d]);
            O::store(i + c * q + d * q4 + j, y.i[d]);
          }
        }
      }
    }
  }

  // Two radix-4 stages a pass keep the 16 points of a butterfly in registers,
  // which sixteen registers cannot hold: the x86 kernels spill them, and with
  // one radix-4 stage a pass over data in the cache they measured up to 15 %
  // faster (2^9 and 2^11 to 2^13 real points; the same arithmetic, so the same
  // results either way).
  static constexpr bool kRadix16Pass = [] {
    if constexpr (requires { O::kRadix16Pass; }) return O::kRadix16Pass;
    return false;
  }();

  // The radix-4 stages over blocks of 2^l, 2^(l-2), ... points in [begin, end),
  // down to blocks of more than 2^last points (last even, 0 for all of them).
  static void radix4Stages(float* re, float* im, size_t begin, size_t end, unsigned l, unsigned last,
                           const FftTables& tables) {
    while (l > last) {
      if (l == 4 && O::kHasLastTwo) {
        O::radix4LastTwo(re, im, begin, end, tables.stage[4]);
        l = 0;
      } else if (kRadix16Pass && l >= 4 && (size_t{1} << (l - 4)) >= W && !(O::kHasLastTwo && l == 6)) {
        // (With radix4LastTwo, 6 = 2 + 4 passes better as radix-4 then the last two.)
        radix16Stage(re, im, begin, end, l, tables);
        l -= 4;
      } else {
        radix4Stage(re, im, begin, end, l, tables);
        l -= 2;
      }
    }
  }

  // The radix-2 stage over all m = 2^l points, used first when l is odd. Its
  // twiddles w^j, j < m/2, are the first radix-4 table of the same length for
  // j < m/4 and -i times it above.
  static void radix2Stage(float* re, float* im, unsigned l, const FftTables& tables) {
    const size_t half = (size_t{1} << l) / 2, quarter = half / 2;
    if (quarter == 0) {  // two points
      const float r = re[0], i = im[0];
      re[0] = r + re[1], im[0] = i + im[1];
      re[1] = r - re[1], im[1] = i - im[1];
      return;
    }
    for (size_t j = 0; j < half; j += W)
      radix2Between(re + j, im + j, half, re + j, im + j, half, j, quarter, tables.stage[l], stageStride(l));
  }

  // The radix-2 butterfly of the stage over all m points from the W points at
  // from[0] and from[fh] (and i) to to[0] and to[th], the first of them at
  // j < m/2; tw and s are the first radix-4 table of length m and its stride,
  // quarter is m/4 (above it the twiddle is -i times the table's).
  [[gnu::always_inline]] static void radix2Between(const float* fromR, const float* fromI, size_t fh, float* toR,
                                                   float* toI, size_t th, size_t j, size_t quarter, const float* tw,
                                                   size_t s) {
    const V ar = O::load(fromR), ai = O::load(fromI), br = O::load(fromR + fh), bi = O::load(fromI + fh);
    O::store(toR, O::add(ar, br));
    O::store(toI, O::add(ai, bi));
    V dr = O::sub(ar, br), di = O::sub(ai, bi);
    if (j < quarter) {
      multiplyBy<Ops>(dr, di, O::load(tw + j), O::load(tw + s + j));
    } else {
      multiplyBy<Ops>(dr, di, O::load(tw + s + j - quarter), O::neg(O::load(tw + j - quarter)));
    }
    O::store(toR + th, dr);
    O::store(toI + th, di);
  }

  // The radix-2 stage over all m = 2^l points and the radix-4 stage over both
  // halves in one pass: the eight points j + v m/8 + u m/2 (u < 2, v < 4) meet
  // only one another in these two stages. Needs m/8 >= W.
  static void radix8Stage(float* re, float* im, unsigned l, const FftTables& tables) {
    const size_t points = size_t{1} << l, half = points / 2, quarter = points / 4, eighth = points / 8;
    const float* w1r = tables.stage[l];
    const float* w1i = w1r + stageStride(l);
    const float* inner = tables.stage[l - 1];
    const size_t si = stageStride(l - 1);
    for (size_t j = 0; j < eighth; j += W) {
      Quad<Ops> halves[2];
#pragma GCC unroll 8
      for (size_t v = 0; v < 4; ++v) {
        const size_t at = j + v * eighth;
        const V ar = O::load(re + at), ai = O::load(im + at), br = O::load(re + at + half),
                bi = O::load(im + at + half);
        halves[0].r[v] = O::add(ar, br), halves[0].i[v] = O::add(ai, bi);
        V dr = O::sub(ar, br), di = O::sub(ai, bi);
        if (v < 2) {
          multiplyBy<Ops>(dr, di, O::load(w1r + at), O::load(w1i + at));
        } else {
          multiplyBy<Ops>(dr, di, O::load(w1i + at - quarter), O::neg(O::load(w1r + at - quarter)));
        }
        halves[1].r[v] = dr, halves[1].i[v] = di;
      }
      const V v1r = O::load(inner + j), v1i = O::load(inner + si + j), v2r = O::load(inner + 2 * si + j);
      const V v2i = O::load(inner + 3 * si + j), v3r = O::load(inner + 4 * si + j), v3i = O::load(inner + 5 * si + j);
#pragma GCC unroll 8
      for (size_t u = 0; u < 2; ++u) {
        Quad<Ops> y = butterfly4<Ops>(halves[u]);
        multiplyBy<Ops>(y.r[1], y.i[1], v2r, v2i);
        multiplyBy<Ops>(y.r[2], y.i[2], v1r, v1i);
        multiplyBy<Ops>(y.r[3], y.i[3], v3r, v3i);
#pragma GCC unroll 8
        for (size_t d = 0; d < 4; ++d) {
          O::store(re + u * half + d * eighth + j, y.r[d]);
          O::store(im + u * half + d * eighth + j, y.i[d]);
        }
      }
    }
  }

  // log2 of a tile's width: the vectors of the bit reversal have four or eight lanes.
  static constexpr unsigned lanesLog2(size_t lanes) { return lanes >= 8 ? 3 : 2; }

  static size_t reverseBits(size_t x, unsigned bits) {
    size_t r = 0;
    for (unsigned b = 0; b < bits; ++b) r = (r << 1) | ((x >> b) & 1);
    return r;
  }

  // rev(rev(j) + 1) for j < count, a power of two: j plus one, counted from
  // its highest bit down (two steps on average).
  static size_t reversedSuccessor(size_t j, size_t count) {
    size_t bit = count >> 1;
    while (j & bit) j ^= bit, bit >>= 1;
    return j | bit;
  }

  static void bitReverseOneByOne(float* re, float* im, unsigned log2m) {
    const size_t m = size_t{1} << log2m;
    for (size_t i = 0, j = 0; i < m; ++i, j = reversedSuccessor(j, m)) {
      if (i < j) {
        const float r = re[i], x = im[i];
        re[i] = re[j], im[i] = im[j];
        re[j] = r, im[j] = x;
      }
    }
  }

  // Bit reversal by T::W x T::W tiles. An index is (high, mid, low) with W values
  // each for high and low; it goes to (rev low, rev mid, rev high). So the tile
  // of rows high at column block mid, read with its rows in bit-reversed order
  // and transposed, is the tile that belongs at column block rev mid, its rows
  // again in bit-reversed order. Needs m >= W^2.
  template <class T>
  static void bitReverseByTiles(float* re, float* im, unsigned log2m) {
    constexpr size_t TW = T::W;
    constexpr unsigned tileBits = lanesLog2(TW);
    const unsigned midBits = log2m - 2 * tileBits;
    const size_t rowStride = size_t{1} << (log2m - tileBits);
    size_t rowOffset[TW];
    for (size_t p = 0; p < TW; ++p) rowOffset[p] = reverseBits(p, tileBits) * rowStride;
    // One array after the other: the rows of a tile are a power of two apart and
    // share cache sets, which the rows of the other array would then evict.
    float* const arrays[2] = {re, im};
    // The tiles go in an order that keeps few pages in use: mid's lowest bits,
    // which (as rmid's highest) pick the page of each of rmid's rows, change
    // slowest, so that a run of tiles finds rmid's rows in the same page each,
    // where counting mid up turns to a new page a row for every tile: more
    // pages than the first-level TLB holds from 2^15 points on (half the time
    // there, the same results).
    const unsigned pageBits = 10 - tileBits;  // column blocks in 4 KiB of floats
    const unsigned slowBits = midBits > pageBits ? midBits - pageBits : 0, fastBits = midBits - slowBits;
    const size_t fast = size_t{1} << fastBits;
    for (float* a : arrays) {
      for (size_t low = 0; low < (size_t{1} << slowBits); ++low) {
        const size_t reversedLow = reverseBits(low, slowBits) << fastBits;
        // rhigh counts up in reversed order alongside high.
        for (size_t high = 0, rhigh = 0; high < fast; ++high, rhigh = reversedSuccessor(rhigh, fast)) {
          const size_t mid = (high << slowBits) | low, rmid = reversedLow | rhigh;
          if (rmid < mid) continue;
          typename T::V x[TW], y[TW];
#pragma GCC unroll 8
          for (size_t p = 0; p < TW; ++p) x[p] = T::load(a + rowOffset[p] + mid * TW);
          T::transposeSquare(x);
          if (rmid == mid) {
#pragma GCC unroll 8
            for (size_t p = 0; p < TW; ++p) T::store(a + rowOffset[p] + mid * TW, x[p]);
            continue;
          }
#pragma GCC unroll 8
          for (size_t p = 0; p < TW; ++p) y[p] = T::load(a + rowOffset[p] + rmid * TW);
          T::transposeSquare(y);
#pragma GCC unroll 8
          for (size_t p = 0; p < TW; ++p) T::store(a + rowOffset[p] + rmid * TW, x[p]);
#pragma GCC unroll 8
          for (size_t p = 0; p < TW; ++p) T::store(a + rowOffset[p] + mid * TW, y[p]);
        }
      }
    }
  }

  // Kernels with lastTwoOfChunk (the stages over 16 and 4 points of a chunk of
  // 4W points, left with point 4j + d in lane j of vector d) take those stages
  // and the bit reversal in one pass.
  static constexpr bool kHasLastTwoOfChunk = requires(const float* p, Quad<Ops>& z) {
    O::lastTwoOfChunk(p, p, O::lastTwoFactors(p), z);
  };
  static constexpr unsigned kTileBits = lanesLog2(W);
  // Where it measured faster than the stages and the reversal apart (by up to
  // 10 %): from two columns on, and up to 2^14 points with eight lanes, 2^13
  // with four. On longer arrays its reads and writes, over 4 columns of W rows
  // at once, leave the first-level cache, and it measured slower in most runs
  // (by up to 8 %).
  static constexpr unsigned kMinLastTwoAndReverseLog2m = 3 + 2 * kTileBits;
  static constexpr unsigned kMaxLastTwoAndReverseLog2m = W >= 8 ? 14 : 13;

  // The stages over blocks of 16 and of 4 points and the bit reversal in one
  // pass, which saves writing the stages' results and reading them back, and
  // the transposition that would put them into natural order first. Fields of
  // an index, from the top: row h (kTileBits bits), column c (cBits), lane j
  // (kTileBits), d (2); a chunk is one row and column. The stages leave point
  // (h, c, j, d) in lane j of the chunk's vector d, and the reversal takes it
  // to (rev d, rev j, rev c, rev h). So vector d of the W chunks of column c,
  // rows in bit-reversed order and transposed, gives W vectors of the result,
  // vector j at (rev d, rev j, rev c). The columns whose low cBits - 2 bits are
  // b go to those whose low bits are rev b, so both sets are read before either
  // is written. Needs log2m >= 2 + 2 kTileBits.
  static void lastTwoAndReverse(float* re, float* im, unsigned log2m, const FftTables& tables) {
    if constexpr (kHasLastTwoOfChunk) {
      const auto factors = O::lastTwoFactors(tables.stage[4]);
      constexpr unsigned tb = kTileBits;
      const unsigned cBits = log2m - 2 - 2 * tb;
      const unsigned highBits = cBits < 2 ? cBits : 2, lowBits = cBits - highBits;
      const size_t rowStride = size_t{1} << (log2m - tb), columns = size_t{1} << highBits;
      size_t reversedRow[W], reversedLane[W], reversedD[4];
      for (size_t p = 0; p < W; ++p) reversedRow[p] = reverseBits(p, tb), reversedLane[p] = reverseBits(p, tb) << cBits;
      for (size_t d = 0; d < 4; ++d) reversedD[d] = reverseBits(d, 2) << (tb + cBits);
      // [set][column of the set][row]
      Quad<Ops> z[2][4][W];
      for (size_t b = 0; b < (size_t{1} << lowBits); ++b) {
        const size_t rb = reverseBits(b, lowBits);
        if (rb < b) continue;
        const size_t lows[2] = {b, rb}, sets = rb == b ? 1 : 2;
        for (size_t set = 0; set < sets; ++set) {
          for (size_t k = 0; k < columns; ++k) {
            const size_t offset = ((k << lowBits) | lows[set]) * 4 * W;
#pragma GCC unroll 8
            for (size_t h = 0; h < W; ++h)
              O::lastTwoOfChunk(re + h * rowStride + offset, im + h * rowStride + offset, factors, z[set][k][h]);
          }
        }
        for (size_t set = 0; set < sets; ++set) {
          // Columns k and k + columns/2 (rev c differing in the lowest bit) fill
          // the two halves of the same lines, so they are written together: one
          // half at a time, the other would be evicted in between (the W vectors
          // of a column are a power of two apart and share cache sets).
          const size_t together = columns >= 2 ? 2 : 1, step = columns / together;
          for (size_t d = 0; d < 4; ++d) {
            for (size_t k = 0; k < step; ++k) {
              V xr[2][W], xi[2][W];
              size_t at[2];
              for (size_t u = 0; u < together; ++u) {
                const size_t column = k + u * step;
                at[u] = reversedD[d] | reverseBits((column << lowBits) | lows[set], cBits);
#pragma GCC unroll 8
                for (size_t p = 0; p < W; ++p) {
                  xr[u][p] = z[set][column][reversedRow[p]].r[d];
                  xi[u][p] = z[set][column][reversedRow[p]].i[d];
                }
                O::transposeSquare(xr[u]);
                O::transposeSquare(xi[u]);
              }
#pragma GCC unroll 8
              for (size_t j = 0; j < W; ++j) {
                for (size_t u = 0; u < together; ++u) O::store(re + (at[u] | reversedLane[j]) * W, xr[u][j]);
                for (size_t u = 0; u < together; ++u) O::store(im + (at[u] | reversedLane[j]) * W, xi[u][j]);
              }
            }
          }
        }
      }
    }
  }

  static void bitReverse(float* re, float* im, unsigned log2m) {
    if (W >= 8 && log2m >= 6) return bitReverseByTiles<Ops>(re, im, log2m);
    if (W >= 4 && log2m >= 4) return bitReverseByTiles<typename Ops::Narrow>(re, im, log2m);
    bitReverseOneByOne(re, im, log2m);
  }

  // Forward complex FFT of m = 2^log2m points in natural order, in place.
  static void complexForward(float* re, float* im, unsigned log2m, const FftTables& tables) {
    const size_t m = size_t{1} << log2m;
    const bool reversedLastTwo =
        kHasLastTwoOfChunk && log2m >= kMinLastTwoAndReverseLog2m && log2m <= kMaxLastTwoAndReverseLog2m;
    unsigned l = log2m;
    if ((l & 1) && l < kRadix2FirstMinLog2 && l >= 3 && (size_t{1} << (l - 3)) >= W) {
      radix8Stage(re, im, l, tables);
      l -= 3;
    } else if (l & 1) {
      radix2Stage(re, im, l--, tables);
    }
    for (; l > kBlockLog2; l -= 2) radix4Stage(re, im, 0, m, l, tables);
    if (l >= 2) {
      size_t range = size_t{1} << l;
      if (range < 64) range = m < 64 ? m : 64;
      for (size_t b = 0; b < m; b += range) radix4Stages(re, im, b, b + range, l, reversedLastTwo ? 4 : 0, tables);
    }
    if (reversedLastTwo) return lastTwoAndReverse(re, im, log2m, tables);
    bitReverse(re, im, log2m);
  }

  // The complex FFTs of 4 and 8 points, straight-line, in natural order: too
  // short for vectors of any width, and loops and tables would cost more than
  // the arithmetic.
  static void fourPoints(float* re, float* im) {
    const float t0r = re[0] + re[2], t0i = im[0] + im[2], t1r = re[0] - re[2], t1i = im[0] - im[2];
    const float t2r = re[1] + re[3], t2i = im[1] + im[3], t3r = re[1] - re[3], t3i = im[1] - im[3];
    re[0] = t0r + t2r, im[0] = t0i + t2i;
    re[2] = t0r - t2r, im[2] = t0i - t2i;
    re[1] = t1r + t3i, im[1] = t1i - t3r;  // t1 - i t3
    re[3] = t1r - t3i, im[3] = t1i + t3r;  // t1 + i t3
  }

  // A radix-2 stage (the odd points times e^(-2 pi i j/8)), then the 4-point
  // transforms of the even and the odd frequencies, written out.
  static void eightPoints(float* re, float* im) {
    constexpr float h = 0.707106781186547524f;  // sqrt(1/2)
    const float a0r = re[0] + re[4], a0i = im[0] + im[4], a1r = re[1] + re[5], a1i = im[1] + im[5];
    const float a2r = re[2] + re[6], a2i = im[2] + im[6], a3r = re[3] + re[7], a3i = im[3] + im[7];
    const float b0r = re[0] - re[4], b0i = im[0] - im[4];
    const float d1r = re[1] - re[5], d1i = im[1] - im[5];
    const float b2r = im[2] - im[6], b2i = re[6] - re[2];  // times -i
    const float d3r = re[3] - re[7], d3i = im[3] - im[7];
    const float b1r = (d1r + d1i) * h, b1i = (d1i - d1r) * h;   // times (1 - i)/sqrt 2
    const float b3r = (d3i - d3r) * h, b3i = -(d3r + d3i) * h;  // times (-1 - i)/sqrt 2
    // Even frequencies from a, odd ones from b, as in fourPoints.
    const float s0r = a0r + a2r, s0i = a0i + a2i, s1r = a0r - a2r, s1i = a0i - a2i;
    const float s2r = a1r + a3r, s2i = a1i + a3i, s3r = a1r - a3r, s3i = a1i - a3i;
    const float u0r = b0r + b2r, u0i = b0i + b2i, u1r = b0r - b2r, u1i = b0i - b2i;
    const float u2r = b1r + b3r, u2i = b1i + b3i, u3r = b1r - b3r, u3i = b1i - b3i;
    re[0] = s0r + s2r, im[0] = s0i + s2i;
    re[4] = s0r - s2r, im[4] = s0i - s2i;
    re[2] = s1r + s3i, im[2] = s1i - s3r;
    re[6] = s1r - s3i, im[6] = s1i + s3r;
    re[1] = u0r + u2r, im[1] = u0i + u2i;
    re[5] = u0r - u2r, im[5] = u0i - u2i;
    re[3] = u1r + u3i, im[3] = u1i - u3r;
    re[7] = u1r - u3i, im[7] = u1i + u3r;
  }

  // The complex FFT of 16 points in four-lane vectors, in registers: the
  // radix-4 stage over 16 points (lane j of vector p is point j + 4p), a
  // transposition, and the stage over the four blocks of 4 (lane p is then
  // block p). The blocks enter the transposition in bit-reversed order, so that
  // the second stage's lanes and vectors come out as rows of the natural order.
  template <class N>
  static void sixteenPoints(float* re, float* im, const FftTables& tables) {
    const float* tw = tables.stage[4];
    const size_t s = stageStride(4);
    Quad<N> a;
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) a.r[p] = N::load(re + 4 * p), a.i[p] = N::load(im + 4 * p);
    Quad<N> y = butterfly4<N>(a);
    multiplyBy<N>(y.r[1], y.i[1], N::load(tw + 2 * s), N::load(tw + 3 * s));
    multiplyBy<N>(y.r[2], y.i[2], N::load(tw), N::load(tw + s));
    multiplyBy<N>(y.r[3], y.i[3], N::load(tw + 4 * s), N::load(tw + 5 * s));
    constexpr int reversed[4] = {0, 2, 1, 3};
    Quad<N> t;
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) t.r[p] = y.r[reversed[p]], t.i[p] = y.i[reversed[p]];
    N::transposeSquare(t.r);
    N::transposeSquare(t.i);
    const Quad<N> z = butterfly4<N>(t);
#pragma GCC unroll 4
    for (int d = 0; d < 4; ++d) N::store(re + 4 * reversed[d], z.r[d]), N::store(im + 4 * reversed[d], z.i[d]);
  }

  // Forward complex FFT of m = 2^log2m <= 2^kMaxShortLog2m points in natural
  // order.
  static void shortComplexForward(float* re, float* im, unsigned log2m, const FftTables& tables) {
    using N = typename Ops::Narrow;
    switch (log2m) {
      case 0:
        return;
      case 1: {
        const float r = re[0], i = im[0];
        re[0] = r + re[1], im[0] = i + im[1];
        re[1] = r - re[1], im[1] = i - im[1];
        return;
      }
      case 2:
        return fourPoints(re, im);
      case 3:
        return eightPoints(re, im);
      default:
        if constexpr (N::W == 4) return sixteenPoints<N>(re, im, tables);
        Fft<ScalarOps>::complexForward(re, im, log2m, tables);
    }
  }

  template <bool kShort>
  static void complexForwardOf(float* re, float* im, unsigned log2m, const FftTables& tables) {
    if constexpr (kShort)
      shortComplexForward(re, im, log2m, tables);
    else
      complexForward(re, im, log2m, tables);
  }

  // For the pairs k, m-k with k in [k, k+WO): forward, from Z = FFT(z) to twice
  // the real spectrum; inverse, from the packed spectrum to the input of the
  // inverse complex FFT. With A = Z[k], B = conj Z[m-k], S = A + B, D = A - B and
  // T = -i w^k D (forward) or +i conj(w^k) D (inverse):
  // out[k] = S + T, out[m-k] = conj(S - T).
  template <class VO, bool kInverse>
  static void foldPairs(float* re, float* im, size_t k, size_t m, const float* cosines, const float* sines) {
    const size_t mk = m - k - VO::W + 1;
    const auto ar = VO::load(re + k), ai = VO::load(im + k);
    const auto br = VO::reverse(VO::load(re + mk)), bi = VO::neg(VO::reverse(VO::load(im + mk)));
    const auto sr = VO::add(ar, br), si = VO::add(ai, bi);
    const auto dr = VO::sub(ar, br), di = VO::sub(ai, bi);
    const auto c = VO::load(cosines + k), s = VO::load(sines + k);
    typename VO::V tr, ti;
    if (kInverse) {
      tr = VO::mulSub(s, dr, VO::mul(c, di));
      ti = VO::mulAdd(s, di, VO::mul(c, dr));
    } else {
      tr = VO::mulAdd(s, dr, VO::mul(c, di));
      ti = VO::mulSub(s, di, VO::mul(c, dr));
    }
    VO::store(re + k, VO::add(sr, tr));
    VO::store(im + k, VO::add(si, ti));
    VO::store(re + mk, VO::reverse(VO::sub(sr, tr)));
    VO::store(im + mk, VO::reverse(VO::sub(ti, si)));
  }

  // The pairs of a short spectrum (kShort) never fill a whole vector of W lanes.
  template <bool kInverse, bool kShort>
  static void foldAllPairs(float* re, float* im, unsigned log2m, const FftTables& tables) {
    const size_t m = size_t{1} << log2m, half = m / 2;
    const float* cosines = tables.split[log2m + 1];
    const float* sines = cosines + splitStride(log2m + 1);
    using N = typename Ops::Narrow;
    size_t k = 1;
    if constexpr (!kShort) {
      for (; k + W <= half; k += W) foldPairs<Ops, kInverse>(re, im, k, m, cosines, sines);
    }
    if constexpr (N::W < W || kShort) {
      for (; k + N::W <= half; k += N::W) foldPairs<N, kInverse>(re, im, k, m, cosines, sines);
    }
    for (; k < half; ++k) foldPairs<ScalarOps, kInverse>(re, im, k, m, cosines, sines);
  }

  template <bool kShort>
  static void realForwardOf(const FftTables& tables, float* re, float* im, unsigned log2m) {
    complexForwardOf<kShort>(re, im, log2m, tables);
    const float z0r = re[0], z0i = im[0];
    re[0] = 2 * (z0r + z0i);  // 2 X[0]
    im[0] = 2 * (z0r - z0i);  // 2 X[n/2]
    if (log2m == 0) return;
    const size_t half = (size_t{1} << log2m) / 2;
    re[half] = 2 * re[half];  // 2 X[n/4] = 2 conj Z[m/2]
    im[half] = -2 * im[half];
    foldAllPairs<false, kShort>(re, im, log2m, tables);
  }

  template <bool kShort>
  static void realInverseOf(const FftTables& tables, float* re, float* im, unsigned log2m) {
    const float y0 = re[0], yNyquist = im[0];
    re[0] = y0 + yNyquist;
    im[0] = y0 - yNyquist;
    if (log2m > 0) {
      const size_t half = (size_t{1} << log2m) / 2;
      re[half] = 2 * re[half];
      im[half] = -2 * im[half];
      foldAllPairs<true, kShort>(re, im, log2m, tables);
    }
    // The inverse FFT is the forward one on the swapped parts.
    complexForwardOf<kShort>(im, re, log2m, tables);
  }

  // The long paths are functions of their own, so that short transforms pay
  // neither for their registers nor for their loops.
  [[gnu::noinline]] static void realForwardLong(const FftTables& tables, float* re, float* im, unsigned log2m) {
    realForwardOf<false>(tables, re, im, log2m);
  }
  [[gnu::noinline]] static void realInverseLong(const FftTables& tables, float* re, float* im, unsigned log2m) {
    realInverseOf<false>(tables, re, im, log2m);
  }

  static void realForward(const FftTables& tables, float* re, float* im, unsigned log2m) {
    if (log2m > kMaxShortLog2m) return realForwardLong(tables, re, im, log2m);
    realForwardOf<true>(tables, re, im, log2m);
  }

  static void realInverse(const FftTables& tables, float* re, float* im, unsigned log2m) {
    if (log2m > kMaxShortLog2m) return realInverseLong(tables, re, im, log2m);
    realInverseOf<true>(tables, re, im, log2m);
  }
};

}  // namespace
}  // namespace layer::dsp::internal

// The radix-4 stages over blocks of 16 and of 4 points in one pass, and the
// stage over blocks of 4 alone, for vector kernels of four lanes (Ops::W == 4). Included by such a kernel's file after
// fft_kernel_impl.h, so that, like the rest of the transform, it is compiled
// once per instruction set.
#pragma once

#include <cstddef>

#include "platform/dsp/vdsp/fft_kernel_impl.h"

namespace layer::dsp::internal {
namespace {

template <class Ops>
LastTwoFactors<Ops> lastTwoFactorsByFours(const float* tw) {
  const size_t s = stageStride(4);
  return {Ops::load(tw), Ops::load(tw + s), Ops::load(tw + 2 * s), Ops::load(tw + 3 * s), Ops::load(tw + 4 * s),
          Ops::load(tw + 5 * s)};
}

// The stages over 16 and 4 points of one block of 16, a vector per quarter;
// after the first butterfly each vector is one block of four, which the
// transposition turns into one position per vector. Leaves point 4j + d of
// the block in lane j of z[d].
template <class Ops>
void lastTwoOfBlockByFours(const float* re, const float* im, const LastTwoFactors<Ops>& f, Quad<Ops>& z) {
  static_assert(Ops::W == 4, "one vector per quarter of a block of 16");
  Quad<Ops> a;
#pragma GCC unroll 8
  for (int p = 0; p < 4; ++p) a.r[p] = Ops::load(re + 4 * p), a.i[p] = Ops::load(im + 4 * p);
  Quad<Ops> y = butterfly4<Ops>(a);
  multiplyBy<Ops>(y.r[1], y.i[1], f.w2r, f.w2i);
  multiplyBy<Ops>(y.r[2], y.i[2], f.w1r, f.w1i);
  multiplyBy<Ops>(y.r[3], y.i[3], f.w3r, f.w3i);
  Ops::transposeSquare(y.r);
  Ops::transposeSquare(y.i);
  z = butterfly4<Ops>(y);
}

// The same stages in place over the blocks of 16 in [begin, end), transposed
// back into natural order.
template <class Ops>
void lastTwoStagesByFours(float* re, float* im, size_t begin, size_t end, const float* tw) {
  const auto f = lastTwoFactorsByFours<Ops>(tw);
  for (size_t b = begin; b < end; b += 16) {
    Quad<Ops> z;
    lastTwoOfBlockByFours<Ops>(re + b, im + b, f, z);
    Ops::transposeSquare(z.r);
    Ops::transposeSquare(z.i);
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) Ops::store(re + b + 4 * p, z.r[p]), Ops::store(im + b + 4 * p, z.i[p]);
  }
}

// The radix-4 stage over blocks of 4 points, twiddles included (all w^0 = 1, as
// the scalar stage multiplies by them), four blocks at a time: transposed, so
// that vector p holds position p of each block, and back.
template <class Ops>
void levelTwoByFours(float* re, float* im, size_t begin, size_t end, const float* tw) {
  static_assert(Ops::W == 4, "one vector per block of 4");
  using V = typename Ops::V;
  const size_t s = stageStride(2);
  const V w1r = Ops::broadcast(tw), w1i = Ops::broadcast(tw + s), w2r = Ops::broadcast(tw + 2 * s);
  const V w2i = Ops::broadcast(tw + 3 * s), w3r = Ops::broadcast(tw + 4 * s), w3i = Ops::broadcast(tw + 5 * s);
  for (size_t b = begin; b < end; b += 16) {
    Quad<Ops> a;
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) a.r[p] = Ops::load(re + b + 4 * p), a.i[p] = Ops::load(im + b + 4 * p);
    Ops::transposeSquare(a.r);
    Ops::transposeSquare(a.i);
    Quad<Ops> y = butterfly4<Ops>(a);
    multiplyBy<Ops>(y.r[1], y.i[1], w2r, w2i);
    multiplyBy<Ops>(y.r[2], y.i[2], w1r, w1i);
    multiplyBy<Ops>(y.r[3], y.i[3], w3r, w3i);
    Ops::transposeSquare(y.r);
    Ops::transposeSquare(y.i);
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) Ops::store(re + b + 4 * p, y.r[p]), Ops::store(im + b + 4 * p, y.i[p]);
  }
}

}  // namespace
}  // namespace layer::dsp::internal

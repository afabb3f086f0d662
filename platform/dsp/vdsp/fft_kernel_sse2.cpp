// The portable kernel and the SSE2 kernel (the x86-64 baseline).
#include <emmintrin.h>

#include "platform/dsp/vdsp/fft_kernel_impl.h"

namespace layer::dsp::internal {
namespace {

// Transposes four vectors of four: x[p] lane b becomes x[b] lane p.
inline void transpose4(__m128& x0, __m128& x1, __m128& x2, __m128& x3) {
  const __m128 t0 = _mm_unpacklo_ps(x0, x1), t1 = _mm_unpackhi_ps(x0, x1);
  const __m128 t2 = _mm_unpacklo_ps(x2, x3), t3 = _mm_unpackhi_ps(x2, x3);
  x0 = _mm_movelh_ps(t0, t2), x1 = _mm_movehl_ps(t2, t0);
  x2 = _mm_movelh_ps(t1, t3), x3 = _mm_movehl_ps(t3, t1);
}

struct Sse2Ops {
  using V = __m128;
  static constexpr size_t W = 4;
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V mulAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static V mulSub(V a, V b, V c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
  static V neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
  static V reverse(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
  static void transposeSquare(V* x) { transpose4(x[0], x[1], x[2], x[3]); }
  using Narrow = Sse2Ops;

  // The stages over blocks of 16 and of 4 points in one pass: one block at a
  // time, a vector per quarter; after the first butterfly each vector is one
  // block of four, which the transposition turns into one position per vector.
  static constexpr bool kHasLastTwo = true;
  static void radix4LastTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    const size_t s = stageStride(4);
    const V w1r = load(tw), w1i = load(tw + s), w2r = load(tw + 2 * s), w2i = load(tw + 3 * s);
    const V w3r = load(tw + 4 * s), w3i = load(tw + 5 * s);
    for (size_t b = begin; b < end; b += 16) {
      Quad<Sse2Ops> a;
#pragma GCC unroll 8
      for (int p = 0; p < 4; ++p) a.r[p] = load(re + b + 4 * p), a.i[p] = load(im + b + 4 * p);
      Quad<Sse2Ops> y = butterfly4<Sse2Ops>(a);
      multiplyBy<Sse2Ops>(y.r[1], y.i[1], w2r, w2i);
      multiplyBy<Sse2Ops>(y.r[2], y.i[2], w1r, w1i);
      multiplyBy<Sse2Ops>(y.r[3], y.i[3], w3r, w3i);
      transpose4(y.r[0], y.r[1], y.r[2], y.r[3]);
      transpose4(y.i[0], y.i[1], y.i[2], y.i[3]);
      Quad<Sse2Ops> z = butterfly4<Sse2Ops>(y);
      transpose4(z.r[0], z.r[1], z.r[2], z.r[3]);
      transpose4(z.i[0], z.i[1], z.i[2], z.i[3]);
#pragma GCC unroll 8
      for (int p = 0; p < 4; ++p) store(re + b + 4 * p, z.r[p]), store(im + b + 4 * p, z.i[p]);
    }
  }
};

}  // namespace

const FftKernel& scalarKernel() {
  static const FftKernel kernel{"scalar", &Fft<ScalarOps>::realForward, &Fft<ScalarOps>::realInverse};
  return kernel;
}

const FftKernel& sse2Kernel() {
  static const FftKernel kernel{"sse2", &Fft<Sse2Ops>::realForward, &Fft<Sse2Ops>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal

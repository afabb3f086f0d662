// The AVX2 + FMA kernel. This file alone is compiled with -mavx2 -mfma; it is
// only called after fft_dispatch.cpp has found both on the running CPU.
#include <immintrin.h>

#include "platform/dsp/vdsp/fft_kernel_impl.h"
#include "platform/dsp/vdsp/fft_ops_sse.h"

namespace layer::dsp::internal {
namespace {

// Transposes four vectors of four in each 128-bit half.
inline void transpose4InHalves(__m256& x0, __m256& x1, __m256& x2, __m256& x3) {
  const __m256 t0 = _mm256_unpacklo_ps(x0, x1), t1 = _mm256_unpackhi_ps(x0, x1);
  const __m256 t2 = _mm256_unpacklo_ps(x2, x3), t3 = _mm256_unpackhi_ps(x2, x3);
  x0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), x1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  x2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), x3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Four lanes, for lengths too short for eight: bit reversals, the 16-point
// transform and the last pairs of short spectra.
using Avx2NarrowOps = SseFourLaneOps<true>;

struct Avx2Ops {
  using Narrow = Avx2NarrowOps;
  using V = __m256;
  static constexpr size_t W = 8;
  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
  static V mulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
  static V neg(V a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
  static V reverse(V a) { return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
  static void transposeSquare(V* x) {
    transpose4InHalves(x[0], x[1], x[2], x[3]);
    transpose4InHalves(x[4], x[5], x[6], x[7]);
#pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) {
      const V low = _mm256_permute2f128_ps(x[p], x[p + 4], 0x20), high = _mm256_permute2f128_ps(x[p], x[p + 4], 0x31);
      x[p] = low, x[p + 4] = high;
    }
  }

  // The stages over blocks of 16 and of 4 points in one pass, two blocks of 16
  // at a time (lastTwoOfChunk), transposed back into natural order.
  static constexpr bool kHasLastTwo = true;
  static void radix4LastTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    const auto f = lastTwoFactors(tw);
    for (size_t b = begin; b < end; b += 32) {
      Quad<Avx2Ops> z;
      lastTwoOfChunk(re + b, im + b, f, z);
      transpose4InHalves(z.r[0], z.r[1], z.r[2], z.r[3]);
      transpose4InHalves(z.i[0], z.i[1], z.i[2], z.i[3]);
      scatterQuarters(re + b, z.r);
      scatterQuarters(im + b, z.i);
    }
  }

  static LastTwoFactors<Avx2Ops> lastTwoFactors(const float* tw) {
    const size_t s = stageStride(4);
    const auto half = [](const float* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); };
    return {half(tw), half(tw + s), half(tw + 2 * s), half(tw + 3 * s), half(tw + 4 * s), half(tw + 5 * s)};
  }

  // The stages over 16 and 4 points of the 32 points at re, im: after the first
  // butterfly each 128-bit half is one block of four, which the transposition
  // turns into one position per vector. Leaves point 4j + d in lane j of z[d].
  static void lastTwoOfChunk(const float* re, const float* im, const LastTwoFactors<Avx2Ops>& f, Quad<Avx2Ops>& z) {
    Quad<Avx2Ops> a;
    gatherQuarters(re, a.r);
    gatherQuarters(im, a.i);
    Quad<Avx2Ops> y = butterfly4<Avx2Ops>(a);
    multiplyBy<Avx2Ops>(y.r[1], y.i[1], f.w2r, f.w2i);
    multiplyBy<Avx2Ops>(y.r[2], y.i[2], f.w1r, f.w1i);
    multiplyBy<Avx2Ops>(y.r[3], y.i[3], f.w3r, f.w3i);
    transpose4InHalves(y.r[0], y.r[1], y.r[2], y.r[3]);
    transpose4InHalves(y.i[0], y.i[1], y.i[2], y.i[3]);
    z = butterfly4<Avx2Ops>(y);
  }

  static void gatherQuarters(const float* p, V out[4]) {
    const V a0 = load(p), a1 = load(p + 8), b0 = load(p + 16), b1 = load(p + 24);
    out[0] = _mm256_permute2f128_ps(a0, b0, 0x20), out[1] = _mm256_permute2f128_ps(a0, b0, 0x31);
    out[2] = _mm256_permute2f128_ps(a1, b1, 0x20), out[3] = _mm256_permute2f128_ps(a1, b1, 0x31);
  }
  static void scatterQuarters(float* p, const V in[4]) {
    store(p, _mm256_permute2f128_ps(in[0], in[1], 0x20));
    store(p + 8, _mm256_permute2f128_ps(in[2], in[3], 0x20));
    store(p + 16, _mm256_permute2f128_ps(in[0], in[1], 0x31));
    store(p + 24, _mm256_permute2f128_ps(in[2], in[3], 0x31));
  }
};

}  // namespace

const FftKernel& avx2Kernel() {
  static const FftKernel kernel{"avx2", &Fft<Avx2Ops>::realForward, &Fft<Avx2Ops>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal

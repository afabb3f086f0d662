// The SSE2 kernel (the x86-64 baseline).
#include <emmintrin.h>

#include "platform/dsp/vdsp/fft_kernel_impl.h"
#include "platform/dsp/vdsp/fft_last_two_stages.h"

namespace layer::dsp::internal {
namespace {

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
  // Four vectors of four as a matrix: x[p] lane b becomes x[b] lane p.
  static void transposeSquare(V* x) {
    const __m128 t0 = _mm_unpacklo_ps(x[0], x[1]), t1 = _mm_unpackhi_ps(x[0], x[1]);
    const __m128 t2 = _mm_unpacklo_ps(x[2], x[3]), t3 = _mm_unpackhi_ps(x[2], x[3]);
    x[0] = _mm_movelh_ps(t0, t2), x[1] = _mm_movehl_ps(t2, t0);
    x[2] = _mm_movelh_ps(t1, t3), x[3] = _mm_movehl_ps(t3, t1);
  }
  using Narrow = Sse2Ops;

  static constexpr bool kHasLastTwo = true;
  static void radix4LastTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    lastTwoStagesByFours<Sse2Ops>(re, im, begin, end, tw);
  }
};

}  // namespace

const FftKernel& sse2Kernel() {
  static const FftKernel kernel{"sse2", &Fft<Sse2Ops>::realForward, &Fft<Sse2Ops>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal

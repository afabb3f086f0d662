// Four-lane operations on SSE registers for the transform template: the SSE2
// kernel's own, and the AVX2 kernel's for lengths too short for eight lanes.
// Like the rest of the transform they have internal linkage, so that each
// kernel's file compiles its own copy for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace layer::dsp::internal {
namespace {

// kFused: a multiply-add rounds once (FMA, for the AVX2 kernel) or twice, as a
// multiply and an add (the SSE2 baseline).
template <bool kFused>
struct SseFourLaneOps {
  using V = __m128;
  static constexpr size_t W = 4;
  using Narrow = SseFourLaneOps;
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static V broadcast(const float* p) { return _mm_load1_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V mulAdd(V a, V b, V c) {
    if constexpr (kFused) {
      return _mm_fmadd_ps(a, b, c);
    } else {
      return _mm_add_ps(_mm_mul_ps(a, b), c);
    }
  }
  static V mulSub(V a, V b, V c) {
    if constexpr (kFused) {
      return _mm_fmsub_ps(a, b, c);
    } else {
      return _mm_sub_ps(_mm_mul_ps(a, b), c);
    }
  }
  static V neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
  static V reverse(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
  // Four vectors of four as a matrix: x[p] lane b becomes x[b] lane p.
  static void transposeSquare(V* x) {
    const __m128 t0 = _mm_unpacklo_ps(x[0], x[1]), t1 = _mm_unpackhi_ps(x[0], x[1]);
    const __m128 t2 = _mm_unpacklo_ps(x[2], x[3]), t3 = _mm_unpackhi_ps(x[2], x[3]);
    x[0] = _mm_movelh_ps(t0, t2), x[1] = _mm_movehl_ps(t2, t0);
    x[2] = _mm_movelh_ps(t1, t3), x[3] = _mm_movehl_ps(t3, t1);
  }
};

}  // namespace
}  // namespace layer::dsp::internal

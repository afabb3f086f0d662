// The solver with four columns per SSE2 vector (the x86-64 baseline).
#include <emmintrin.h>

#include "morvantik/math/internal/column_lanes.h"
#include "morvantik/math/internal/nnls_builds.h"

namespace {

struct Sse2Lanes {
  using V = __m128;
  static constexpr int W = 4;
  static V zero() { return _mm_setzero_ps(); }
  static V broadcast(float x) { return _mm_set1_ps(x); }
  // Unaligned on purpose: mda need not be a multiple of four, so a column can start at any float.
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm_mul_ps(a, b); }
  static void loadTransposed(const float* const cols[], int offset, V rows[]) {
    // rows first holds whole columns; the macro then transposes the four vectors in place, so that
    // rows[r] ends up as row offset+r.
    for (int k = 0; k < W; ++k) rows[k] = _mm_loadu_ps(cols[k] + offset);
    _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
  }
  static V gather(const float* const cols[], int offset) {
    // setr puts its first argument in lane 0, which keeps the lanes in column order; _mm_set_ps
    // would reverse them.
    return _mm_setr_ps(cols[0][offset], cols[1][offset], cols[2][offset], cols[3][offset]);
  }
  // Two consecutive floats of one column as the low half of a vector.
  static V loadPair(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
  static void loadPairs(float* const cols[], int offset, V& first, V& second) {
    // Pairs a0 a1 and b0 b1 interleave to a0 b0 a1 b1, so row offset sits in the low half and row
    // offset+1 in the high half.
    const V t01 = _mm_unpacklo_ps(loadPair(cols[0] + offset), loadPair(cols[1] + offset));
    const V t23 = _mm_unpacklo_ps(loadPair(cols[2] + offset), loadPair(cols[3] + offset));
    first = _mm_movelh_ps(t01, t23);
    // movehl takes its low half from the second argument, so t01 comes last here to give a1 b1 c1
    // d1.
    second = _mm_movehl_ps(t23, t01);
  }
  // The inverse of loadPairs: interleaving first and second gives a0 a1 b0 b1 in t01 and c0 c1 d0
  // d1 in t23, and each 64-bit half goes back to its own column. Nothing past the two floats is
  // written.
  static void storePairs(float* const cols[], int offset, V first, V second) {
    const __m128 t01 = _mm_unpacklo_ps(first, second);
    const __m128 t23 = _mm_unpackhi_ps(first, second);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[0] + offset), t01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[1] + offset), t01);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[2] + offset), t23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[3] + offset), t23);
  }
};

}  // namespace

namespace layer::math {

int nnlsSse2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode) {
  using namespace lawson_hanson;
  return lawson_hanson::nnls<float, ColumnLanes<Sse2Lanes>>(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}

}  // namespace layer::math

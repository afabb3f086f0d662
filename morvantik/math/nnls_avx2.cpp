// The solver with eight columns per AVX2 vector. This file alone is compiled
// with -mavx2 (and without -mfma: no multiplication may fuse with an
// addition); it runs only where runnableNnlsBuilds() lists it.
#include <immintrin.h>

#include "morvantik/math/internal/column_lanes.h"
#include "morvantik/math/internal/nnls_builds.h"

namespace {

struct Avx2Lanes {
  using V = __m256;
  static constexpr int W = 8;
  static V zero() { return _mm256_setzero_ps(); }
  static V broadcast(float x) { return _mm256_set1_ps(x); }
  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V halves(__m128 low, __m128 high) { return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1); }
  // Columns k and k+4 share a vector (one in each 128-bit half), so that a 4 x 4
  // transposition within the halves gives whole rows in column order; loading
  // into the upper half costs no shuffle.
  static void loadTransposed(const float* const cols[], int offset, V rows[]) {
#pragma GCC unroll 2
    for (int half = 0; half < W; half += 4) {
      V x[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k)
        x[k] = halves(_mm_loadu_ps(cols[k] + offset + half), _mm_loadu_ps(cols[k + 4] + offset + half));
      const V t0 = _mm256_unpacklo_ps(x[0], x[1]), t1 = _mm256_unpackhi_ps(x[0], x[1]);
      const V t2 = _mm256_unpacklo_ps(x[2], x[3]), t3 = _mm256_unpackhi_ps(x[2], x[3]);
      rows[half] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
      rows[half + 1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
      rows[half + 2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
      rows[half + 3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
  }
  static V gather(const float* const cols[], int offset) {
    return _mm256_setr_ps(cols[0][offset], cols[1][offset], cols[2][offset], cols[3][offset], cols[4][offset],
                          cols[5][offset], cols[6][offset], cols[7][offset]);
  }
  // Two consecutive floats of one column as the low half of a vector.
  static __m128 loadPair(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  // Columns k and k+4 again share a vector: the pairs of columns 0..3 go to the
  // lower halves, those of columns 4..7 to the upper ones.
  static void loadPairs(float* const cols[], int offset, V& first, V& second) {
    const V t01 = _mm256_unpacklo_ps(halves(loadPair(cols[0] + offset), loadPair(cols[4] + offset)),
                                     halves(loadPair(cols[1] + offset), loadPair(cols[5] + offset)));
    const V t23 = _mm256_unpacklo_ps(halves(loadPair(cols[2] + offset), loadPair(cols[6] + offset)),
                                     halves(loadPair(cols[3] + offset), loadPair(cols[7] + offset)));
    first = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t01), _mm256_castps_pd(t23)));
    second = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t01), _mm256_castps_pd(t23)));
  }
  static void storePairs(float* const cols[], int offset, V first, V second) {
    const V t01 = _mm256_unpacklo_ps(first, second), t23 = _mm256_unpackhi_ps(first, second);
    const __m128 low01 = _mm256_castps256_ps128(t01), high01 = _mm256_extractf128_ps(t01, 1);
    const __m128 low23 = _mm256_castps256_ps128(t23), high23 = _mm256_extractf128_ps(t23, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[0] + offset), low01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[1] + offset), low01);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[2] + offset), low23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[3] + offset), low23);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[4] + offset), high01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[5] + offset), high01);
    _mm_storel_pi(reinterpret_cast<__m64*>(cols[6] + offset), high23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(cols[7] + offset), high23);
  }
};

}  // namespace

namespace layer::math {

int nnlsAvx2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode) {
  using namespace lawson_hanson;
  return lawson_hanson::nnls<float, ColumnLanes<Avx2Lanes>>(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}

}  // namespace layer::math

// The solver with four columns per NEON vector (part of every AArch64 CPU).
// Compiled without contraction like every build: vmulq and vaddq stay two
// roundings, never one fused multiply-add.
#include <arm_neon.h>

#include "morvantik/math/internal/column_lanes.h"
#include "morvantik/math/internal/nnls_builds.h"

namespace {

// In the functions that take cols, lane k belongs to cols[k], so a vector holds one row across
// four columns. cols must hold four pointers, and offset counts floats from each of them.
struct NeonLanes {
  using V = float32x4_t;
  static constexpr int W = 4;
  static V zero() { return vdupq_n_f32(0.0f); }
  static V broadcast(float x) { return vdupq_n_f32(x); }
  static V load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, V v) { vst1q_f32(p, v); }
  static V add(V a, V b) { return vaddq_f32(a, b); }
  static V sub(V a, V b) { return vsubq_f32(a, b); }
  static V mul(V a, V b) { return vmulq_f32(a, b); }
  // Reads rows offset to offset+3 of the four columns and leaves row offset+r in rows[r], in
  // column order. All four floats of each column must be readable.
  static void loadTransposed(const float* const cols[], int offset, V rows[]) {
    // Lanes of pairs of columns interleaved, then pairs of those (as 64-bit lanes).
    const V c0 = vld1q_f32(cols[0] + offset), c1 = vld1q_f32(cols[1] + offset);
    const V c2 = vld1q_f32(cols[2] + offset), c3 = vld1q_f32(cols[3] + offset);
    // With c0 = a0 a1 a2 a3 and c1 = b0 b1 b2 b3, e01 becomes a0 b0 a2 b2 and o01 becomes a1 b1 a3
    // b3.
    const float64x2_t e01 = vreinterpretq_f64_f32(vtrn1q_f32(c0, c1)), o01 = vreinterpretq_f64_f32(vtrn2q_f32(c0, c1));
    const float64x2_t e23 = vreinterpretq_f64_f32(vtrn1q_f32(c2, c3)), o23 = vreinterpretq_f64_f32(vtrn2q_f32(c2, c3));
    // The low 64-bit lanes of e01 and e23 join to a0 b0 c0 d0, the high ones to row 2. Hence the
    // even rows come from the e vectors and the odd rows from the o vectors.
    rows[0] = vreinterpretq_f32_f64(vzip1q_f64(e01, e23));
    rows[1] = vreinterpretq_f32_f64(vzip1q_f64(o01, o23));
    rows[2] = vreinterpretq_f32_f64(vzip2q_f64(e01, e23));
    rows[3] = vreinterpretq_f32_f64(vzip2q_f64(o01, o23));
  }
  // Reads a single float per column, so unlike loadTransposed it needs no rows after offset. The
  // first load fills all lanes; lanes 1 to 3 are then replaced.
  static V gather(const float* const cols[], int offset) {
    V v = vdupq_n_f32(cols[0][offset]);
    v = vsetq_lane_f32(cols[1][offset], v, 1);
    v = vsetq_lane_f32(cols[2][offset], v, 2);
    return vsetq_lane_f32(cols[3][offset], v, 3);
  }
  // Row offset goes to first and row offset+1 to second: vtrn1 takes element 0 of each pair, vtrn2
  // element 1.
  static void loadPairs(float* const cols[], int offset, V& first, V& second) {
    const float32x2_t p0 = vld1_f32(cols[0] + offset), p1 = vld1_f32(cols[1] + offset);
    const float32x2_t p2 = vld1_f32(cols[2] + offset), p3 = vld1_f32(cols[3] + offset);
    first = vcombine_f32(vtrn1_f32(p0, p1), vtrn1_f32(p2, p3));
    second = vcombine_f32(vtrn2_f32(p0, p1), vtrn2_f32(p2, p3));
  }
  // Undoes loadPairs: the same 2 x 2 transposition applied again restores the pairs, and just two
  // floats per column are written.
  static void storePairs(float* const cols[], int offset, V first, V second) {
    const float32x2_t f01 = vget_low_f32(first), f23 = vget_high_f32(first);
    const float32x2_t s01 = vget_low_f32(second), s23 = vget_high_f32(second);
    vst1_f32(cols[0] + offset, vtrn1_f32(f01, s01));
    vst1_f32(cols[1] + offset, vtrn2_f32(f01, s01));
    vst1_f32(cols[2] + offset, vtrn1_f32(f23, s23));
    vst1_f32(cols[3] + offset, vtrn2_f32(f23, s23));
  }
};

}  // namespace

namespace layer::math {

int nnlsNeon(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode) {
  using namespace lawson_hanson;
  return lawson_hanson::nnls<float, ColumnLanes<NeonLanes>>(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}

}  // namespace layer::math

// The NEON kernel (Advanced SIMD, part of every AArch64 CPU): four lanes, with
// fused multiply-add as on AVX2.
#include <arm_neon.h>

#include "platform/dsp/vdsp/fft_kernel_impl.h"
#include "platform/dsp/vdsp/fft_last_two_stages.h"

namespace layer::dsp::internal {
namespace {

struct NeonOps {
  using V = float32x4_t;
  static constexpr size_t W = 4;
  static V load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, V v) { vst1q_f32(p, v); }
  static V add(V a, V b) { return vaddq_f32(a, b); }
  static V sub(V a, V b) { return vsubq_f32(a, b); }
  static V mul(V a, V b) { return vmulq_f32(a, b); }
  static V mulAdd(V a, V b, V c) { return vfmaq_f32(c, a, b); }
  static V mulSub(V a, V b, V c) { return vnegq_f32(vfmsq_f32(c, a, b)); }  // -(c - a*b), one rounding
  static V neg(V a) { return vnegq_f32(a); }
  static V reverse(V a) {
    const V pairsSwapped = vrev64q_f32(a);  // 1 0 3 2
    return vextq_f32(pairsSwapped, pairsSwapped, 2);
  }
  // Four vectors of four as a matrix: x[p] lane b becomes x[b] lane p.
  static void transposeSquare(V* x) {
    const V t0 = vtrn1q_f32(x[0], x[1]), t1 = vtrn2q_f32(x[0], x[1]);  // 00 10 02 12, 01 11 03 13
    const V t2 = vtrn1q_f32(x[2], x[3]), t3 = vtrn2q_f32(x[2], x[3]);  // 20 30 22 32, 21 31 23 33
    const auto pairs = [](V v) { return vreinterpretq_f64_f32(v); };
    x[0] = vreinterpretq_f32_f64(vtrn1q_f64(pairs(t0), pairs(t2)));
    x[1] = vreinterpretq_f32_f64(vtrn1q_f64(pairs(t1), pairs(t3)));
    x[2] = vreinterpretq_f32_f64(vtrn2q_f64(pairs(t0), pairs(t2)));
    x[3] = vreinterpretq_f32_f64(vtrn2q_f64(pairs(t1), pairs(t3)));
  }
  using Narrow = NeonOps;

  // Thirty-two registers: the stages in the cache keep going two at a time
  // through them, as this kernel was built (not timed on an arm64 CPU against
  // one stage a pass, which the x86 kernels now take).
  static constexpr bool kRadix16Pass = true;
  static constexpr bool kHasLastTwo = true;
  static void radix4LastTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    lastTwoStagesByFours<NeonOps>(re, im, begin, end, tw);
  }
};

}  // namespace

const FftKernel& neonKernel() {
  static const FftKernel kernel{"neon", &Fft<NeonOps>::realForward, &Fft<NeonOps>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal

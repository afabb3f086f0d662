// NEON, part of every AArch64 CPU: four frames at a time (eight for one
// channel). Debian's arm64 is little-endian, as the target order is.
#include <arm_neon.h>

#include "platform/audiotoolbox/converter/float_to_s16.h"

namespace audiotoolbox::converter::internal {

int convertFloatToS16(const float* left, const float* right, int frames, uint8_t* out) {
  const float32x4_t scale = vdupq_n_f32(32768.0f);
  const float32x4_t top = vdupq_n_f32(32767.0f);
  const float32x4_t bottom = vdupq_n_f32(-32768.0f);
  // Clipped first; vcvtnq rounds to nearest with ties to even, as lrintf does.
  auto convert = [&](const float* p) {
    const float32x4_t v = vmulq_f32(vld1q_f32(p), scale);
    return vqmovn_s32(vcvtnq_s32_f32(vmaxq_f32(vminq_f32(v, top), bottom)));
  };
  // Bytes stores: `out` need not be aligned for int16.
  const auto store = [](uint8_t* p, int16x8_t v) { vst1q_u8(p, vreinterpretq_u8_s16(v)); };
  int f = 0;
  if (right == nullptr) {
    for (; f + 8 <= frames; f += 8) store(out + 2 * f, vcombine_s16(convert(left + f), convert(left + f + 4)));
  } else {
    for (; f + 4 <= frames; f += 4) {
      const int16x4_t l = convert(left + f), r = convert(right + f);
      store(out + 4 * f, vcombine_s16(vzip1_s16(l, r), vzip2_s16(l, r)));
    }
  }
  return f;
}

}  // namespace audiotoolbox::converter::internal

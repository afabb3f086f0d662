// SSE2, the x86-64 baseline: four frames at a time (eight for one channel).
#include <emmintrin.h>

#include "platform/audiotoolbox/converter/float_to_s16.h"

namespace audiotoolbox::converter::internal {

int convertFloatToS16(const float* left, const float* right, int frames, uint8_t* out) {
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128 top = _mm_set1_ps(32767.0f);
  const __m128 bottom = _mm_set1_ps(-32768.0f);
  // Clipped first, so the conversion (round to nearest) never saturates.
  auto convert = [&](const float* p) {
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(p), scale);
    return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(v, top), bottom));
  };
  int f = 0;
  if (right == nullptr) {
    for (; f + 8 <= frames; f += 8) {
      const __m128i packed = _mm_packs_epi32(convert(left + f), convert(left + f + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), packed);
    }
  } else {
    for (; f + 4 <= frames; f += 4) {
      // L0 L1 L2 L3 R0 R1 R2 R3 as int16, then interleaved to L0 R0 L1 R1 ...
      const __m128i both = _mm_packs_epi32(convert(left + f), convert(right + f));
      const __m128i interleaved = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * f), interleaved);
    }
  }
  return f;
}

}  // namespace audiotoolbox::converter::internal

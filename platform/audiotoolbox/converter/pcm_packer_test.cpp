/*
 * Checks packSamples byte by byte: integer widening and narrowing, float rounding and clipping,
 * interleaving of planes, and refusal of an unknown format. The first tests go through a mono
 * helper and compare with written-out bytes. The last one computes its expectation from the scalar
 * rule and sweeps lengths and offsets, so a mismatch between the vector code and the scalar
 * remainder shows up.
 */
#include "platform/audiotoolbox/converter/pcm_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audiotoolbox::converter {
namespace {

using Bytes = std::vector<uint8_t>;

// Packs one interleaved channel from its first frame. The output is sized exactly from the sample
// count and width, and a refused format fails the calling test.
template <typename T>
Bytes pack(AVSampleFormat format, const std::vector<T>& samples, int bits, bool big) {
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
  PcmTarget target;
  target.bitsPerSample = bits;
  target.bigEndian = big;
  target.channels = 1;
  Bytes out(samples.size() * bits / 8);
  EXPECT_TRUE(packSamples({format, planes, 1}, 0, static_cast<int>(samples.size()), target, out.data()));
  return out;
}

TEST(PcmPacker, IntegerSamplesWidenExactlyAndNarrowTowardMinusInfinity) {
  // The negated value is 0xedcba988, so its 16-bit result is 0xedcb. Rounding toward zero would
  // give 0xedcc, and would turn -1 into 0.
  const std::vector<int32_t> s32 = {0x12345678, -0x12345678, INT32_MIN, INT32_MAX, -1};
  EXPECT_EQ(pack(AV_SAMPLE_FMT_S32, s32, 24, false),
            (Bytes{0x56, 0x34, 0x12, 0xa9, 0xcb, 0xed, 0, 0, 0x80, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}));
  EXPECT_EQ(pack(AV_SAMPLE_FMT_S32, s32, 16, true), (Bytes{0x12, 0x34, 0xed, 0xcb, 0x80, 0, 0x7f, 0xff, 0xff, 0xff}));
  EXPECT_EQ(pack(AV_SAMPLE_FMT_S32, s32, 8, false), (Bytes{0x12, 0xed, 0x80, 0x7f, 0xff}));
  const std::vector<int16_t> s16 = {0x1234, -2};
  EXPECT_EQ(pack(AV_SAMPLE_FMT_S16, s16, 32, true), (Bytes{0x12, 0x34, 0, 0, 0xff, 0xfe, 0, 0}));
  EXPECT_EQ(pack(AV_SAMPLE_FMT_S16, s16, 24, true), (Bytes{0x12, 0x34, 0, 0xff, 0xfe, 0}));
  // The lowest, middle and highest unsigned values become 0x8000, 0 and 0x7f00 once re-centred.
  const std::vector<uint8_t> u8 = {0, 0x80, 0xff};
  EXPECT_EQ(pack(AV_SAMPLE_FMT_U8, u8, 16, false), (Bytes{0, 0x80, 0, 0, 0, 0x7f}));
}

TEST(PcmPacker, FloatSamplesRoundAndClip) {
  // The last sample scales to exactly 1.5 and must round to 2; truncation would give 1. Both 1.0
  // and 2.0 clip to 0x7fff, while -1.0 fits without clipping.
  const std::vector<float> f = {0.5f, -1.0f, 1.0f, 2.0f, -2.0f, 1.5f / 32768};
  EXPECT_EQ(pack(AV_SAMPLE_FMT_FLT, f, 16, false), (Bytes{0, 0x40, 0, 0x80, 0xff, 0x7f, 0xff, 0x7f, 0, 0x80, 2, 0}));
  // 0.25 scales to 0x20000000 at 32 bits and 0x200000 at 24, both exact, while 1.0 is one step too
  // high at either width and clips.
  const std::vector<double> d = {1.0, -1.0, 0.25};
  EXPECT_EQ(pack(AV_SAMPLE_FMT_DBL, d, 32, true), (Bytes{0x7f, 0xff, 0xff, 0xff, 0x80, 0, 0, 0, 0x20, 0, 0, 0}));
  EXPECT_EQ(pack(AV_SAMPLE_FMT_DBL, d, 24, false), (Bytes{0xff, 0xff, 0x7f, 0, 0, 0x80, 0, 0, 0x20}));
}

TEST(PcmPacker, PlanarChannelsAreInterleavedFromTheFirstFrameAsked) {
  const std::vector<int16_t> left = {1, 2, 3}, right = {-1, -2, -3};
  const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(left.data()),
                              reinterpret_cast<const uint8_t*>(right.data())};
  PcmTarget target;
  Bytes out(8);
  // Starting at frame 1 skips the pair 1, -1. Two frames of two channels at two bytes each fill
  // the eight bytes, left before right.
  ASSERT_TRUE(packSamples({AV_SAMPLE_FMT_S16P, planes, 2}, 1, 2, target, out.data()));
  EXPECT_EQ(out, (Bytes{2, 0, 0xfe, 0xff, 3, 0, 0xfd, 0xff}));
  EXPECT_FALSE(packSamples({AV_SAMPLE_FMT_NONE, planes, 2}, 0, 1, target, out.data()));
}

}  // namespace
}  // namespace audiotoolbox::converter

namespace audiotoolbox::converter {
namespace {

// The vector path for float to 16 bits must give exactly what the scalar rule
// gives, including clipping, at every length and offset.
TEST(PcmPacker, FloatToSixteenBitsIsTheSameAtEveryLengthAndOffset) {
  // 41 samples cover the furthest read, which is 36 frames from offset 4.
  std::vector<float> left, right;
  for (int i = 0; i < 41; ++i) {
    left.push_back(static_cast<float>(std::sin(i * 0.7) * 1.3));  // some samples beyond full scale
    // Every seventh sample scales to about -3.3e13, far outside 32 bits, so clipping after a
    // 32-bit conversion is put to the test. The others lie exactly halfway between two integers:
    // 0.5 must give 0, 2.5 must give 2 and 3.5 must give 4.
    right.push_back(static_cast<float>(i % 7 == 0 ? -1e9 : (i - 20) / 32768.0 + 0.5 / 32768.0));
  }
  const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(left.data()),
                              reinterpret_cast<const uint8_t*>(right.data())};
  for (const int channels : {1, 2}) {
    for (int first = 0; first < 5; ++first) {
      // The lengths include multiples of four and eight as well as others, so both whole blocks
      // and leftovers can occur. The changing start also varies the alignment of the input.
      for (const int frames : {1, 3, 4, 8, 9, 36}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels, from " << first << ", " << frames << " frames");
        PcmTarget target;
        target.channels = channels;
        std::vector<uint8_t> fast(static_cast<size_t>(frames) * 2 * channels);
        ASSERT_TRUE(packSamples({AV_SAMPLE_FMT_FLTP, planes, channels}, first, frames, target, fast.data()));
        std::vector<uint8_t> expected;
        for (int f = 0; f < frames; ++f) {
          for (int c = 0; c < channels; ++c) {
            const float v = (c == 0 ? left : right)[first + f];
            // The expected value is worked out here independently of the packer, then split into
            // low and high byte.
            const long q = std::clamp(lrintf(v * 32768.0f), -32768L, 32767L);
            expected.push_back(static_cast<uint8_t>(q));
            expected.push_back(static_cast<uint8_t>(q >> 8));
          }
        }
        EXPECT_EQ(fast, expected);
      }
    }
  }
}

}  // namespace
}  // namespace audiotoolbox::converter

// Writes decoded samples as interleaved signed integer PCM of 8, 16, 24 or 32
// bits in either byte order, straight into the caller's buffer.
//
// Conversion rules, the same as libswresample's where it has the format:
// - integer sources are taken at full 32-bit scale (unsigned ones re-centred)
//   and widened by shifting left, exactly;
// - narrowing keeps the most significant bits (an arithmetic shift right, that
//   is rounding toward minus infinity) and never dithers;
// - float sources are scaled by 2^(bits-1), rounded to nearest and clipped.
//
//   DecodedSamples in{AV_SAMPLE_FMT_FLTP, frame->extended_data, 2};
//   packSamples(in, 0, frame->nb_samples, target, out);
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "platform/audiotoolbox/converter/format_mapping.h"

namespace audiotoolbox::converter {

struct DecodedSamples {
  AVSampleFormat format;
  const uint8_t* const* planes;  // one plane per channel for planar formats, else one
  int channels;
};

// Writes frames [firstFrame, firstFrame + frames) of `in` to `out`, which must
// hold frames * target.bytesPerFrame() bytes. `in` must have target.channels
// channels. Returns false for a sample format it does not read.
bool packSamples(const DecodedSamples& in, int firstFrame, int frames, const PcmTarget& target, uint8_t* out);

}  // namespace audiotoolbox::converter

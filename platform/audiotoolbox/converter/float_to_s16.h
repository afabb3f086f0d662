// The vector part of the common case of lossy decoders: float samples of one
// or two channels to 16-bit little-endian PCM. Each architecture has its own
// file (float_to_s16_<arch>.cpp); pcm_packer.cpp packs what they leave.
//
//   const int done = convertFloatToS16(left, right, frames, out);
//   // frames [0, done) are written; the rest is the caller's.
#pragma once

#include <cstdint>

namespace audiotoolbox::converter::internal {

// Scales by 32768, clips to [-32768, 32767] and rounds to nearest (ties to
// even, as lrintf in the default rounding mode), so every finite sample gives
// what the scalar rule gives. `right` null: one channel; otherwise the frames
// are written interleaved, left first. Converts whole vector groups only and
// returns the number of frames written (a multiple of the group, <= frames).
int convertFloatToS16(const float* left, const float* right, int frames, uint8_t* out);

}  // namespace audiotoolbox::converter::internal

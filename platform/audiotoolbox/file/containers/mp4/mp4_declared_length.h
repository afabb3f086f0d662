// The audio's own length in an MP4 audio track, in frames at the track's
// sample rate, and the encoder's priming frames before it, from the first of:
//
//   - the track's edit list ('elst'), when it is one segment of the media at
//     normal rate (leading empty edits aside): its media time is the priming,
//     its duration the length. The duration is in the movie's time scale,
//     often milliseconds; where it is the media's rest rounded to that scale
//     (FFmpeg writes the media's end at the audio's end), the media's rest is
//     the exact length;
//   - an 'iTunSMPB' comment (moov/udta/meta/ilst/----), the gapless record
//     iTunes writes: priming, padding and the length, in hex;
//   - the sample table's durations ('stts'), when the track has no edit list.
//
// Nothing is declared otherwise (an edit list of several segments, broken
// boxes, time scales of 0).
//
//   std::optional<Mp4DeclaredLength> length = readMp4DeclaredLength(moov, trak, 44100);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/audiotoolbox/file/containers/mp4/mp4_boxes.h"

namespace layer::audio {

struct Mp4DeclaredLength {
  uint64_t validFrames = 0;
  uint32_t primingFrames = 0;
};

// `moov` and `trak` are box bodies; `sampleRate` is the track's, in Hz.
std::optional<Mp4DeclaredLength> readMp4DeclaredLength(BoxSpan moov, BoxSpan trak, double sampleRate);

// The values of an iTunSMPB text (" 00000000 00000840 000001CA
// 00000000003F31F6 ..."): its second, third and fourth hex fields, in frames.
// Unknown when a field is missing or not hex, or the length is 0.
struct ITunesGapless {
  uint32_t primingFrames = 0;
  uint32_t paddingFrames = 0;
  uint64_t validFrames = 0;
};
std::optional<ITunesGapless> parseITunSmpb(const uint8_t* text, size_t size);

}  // namespace layer::audio

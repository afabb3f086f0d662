// Basic descriptions of uncompressed and companded audio, in the form the
// audio services report them for every container.
#pragma once

#include <cstdint>

#include "platform/audiotoolbox/core_audio_types.h"

namespace layer::audio {

enum class SampleKind { SignedInteger, UnsignedInteger, Float };

// Interleaved PCM with `containerBytes` bytes per sample of which `validBits`
// carry the value (high-aligned when fewer than the container holds).
AudioStreamBasicDescription linearPCM(double sampleRate, uint32_t channels, uint32_t containerBytes, uint32_t validBits,
                                      SampleKind kind, bool bigEndian);
// One byte per sample, µ-law or A-law.
AudioStreamBasicDescription companded(AudioFormatID format, double sampleRate, uint32_t channels);
// Whether a sample rate and channel count are ones a decoder could use.
bool plausibleRate(double sampleRate);
inline bool plausibleChannels(uint32_t channels) { return channels >= 1 && channels <= 64; }

}  // namespace layer::audio

// The ALAC specific config, the magic cookie of Apple Lossless in every
// container these services read. The cookie is exactly these 24 bytes, all
// fields big-endian, without any atom header around them:
//   frameLength u32, compatibleVersion u8, bitDepth u8, pb u8, mb u8, kb u8,
//   numChannels u8, maxRun u16, maxFrameBytes u32, avgBitRate u32, sampleRate u32
// (MP4 carries it in an 'alac' box after 4 bytes of version and flags; CAF
// in its 'kuki' chunk, sometimes inside 'frma' and 'alac' atoms.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/core_audio_types.h"

namespace layer::audio {

inline constexpr size_t kAlacConfigBytes = 24;

struct AlacConfig {
  std::vector<uint8_t> bytes;  // the 24 bytes
  AudioStreamBasicDescription format{};
  uint32_t maxFrameBytes = 0;  // 0: not given
};

// Finds the config in what a container stores (bare, or after atom headers).
std::optional<AlacConfig> findAlacConfig(const uint8_t* data, size_t size);
// The source-bit-depth flag of lossless formats for a bit depth; 0 for others.
uint32_t losslessBitDepthFlag(uint32_t bits);

}  // namespace layer::audio

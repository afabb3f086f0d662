// FLAC's STREAMINFO block and frame headers, shared by native FLAC and FLAC
// in MP4.
//
// The FLAC magic cookie these services hand out is the 34-byte body of the
// STREAMINFO metadata block: without the "fLaC" marker and without the 4-byte
// metadata block header. Layout (big-endian bit fields): min block size 16,
// max block size 16, min frame size 24, max frame size 24, sample rate 20,
// channels - 1 3, bits per sample - 1 5, total samples 36, MD5 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/audiotoolbox/core_audio_types.h"

namespace layer::audio {

inline constexpr size_t kFlacStreamInfoBytes = 34;

struct FlacStreamInfo {
  uint32_t minBlockSize, maxBlockSize;
  uint32_t minFrameSize, maxFrameSize;  // bytes; 0 unknown
  uint32_t sampleRate, channels, bitsPerSample;
  uint64_t totalSamples;  // frames; 0 unknown
  bool fixedBlockSize() const { return minBlockSize == maxBlockSize; }
  AudioStreamBasicDescription format() const;
  // A bound on any frame's bytes: the header's maximum, else the largest
  // frame the block size and sample format allow.
  uint32_t frameSizeBound() const;
};

std::optional<FlacStreamInfo> parseFlacStreamInfo(const uint8_t* data, size_t size);

// A frame header (sync through CRC-8) with a valid CRC-8.
struct FlacFrameHeader {
  bool variableBlockSize;
  uint64_t number;         // frame number (fixed block size) or first sample (variable)
  uint32_t blockSize;      // frames of audio
  uint32_t sampleRate;     // 0: as in STREAMINFO
  uint32_t bitsPerSample;  // 0: as in STREAMINFO
  uint32_t headerBytes;
};
inline constexpr size_t kFlacMaxFrameHeaderBytes = 16;
// Parses the header at data when all of it lies within `size` bytes.
std::optional<FlacFrameHeader> parseFlacFrameHeader(const uint8_t* data, size_t size);

uint16_t flacCrc16(const uint8_t* data, size_t size, uint16_t crc = 0);

}  // namespace layer::audio

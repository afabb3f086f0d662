/*
 * Decodes the two FLAC headers these services need and computes FLAC's checksums.
 * parseFlacStreamInfo reads stream-wide values through a BitReader, and FlacStreamInfo then
 * derives a basic description and a frame size bound from them. parseFlacFrameHeader works byte by
 * byte, because a frame header varies in length, and returns nothing unless its CRC-8 matches. A
 * zero rate or bit depth in a frame header sends the caller back to the stream-wide values. The
 * only shared data are tables built at compile time.
 */
#include "platform/audiotoolbox/file/shared/flac_metadata.h"

#include <array>

#include "platform/audiotoolbox/file/shared/alac_config.h"
#include "platform/audiotoolbox/file/shared/bit_reader.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

namespace {

// Each entry is the CRC-8 of one byte, high bit first, with polynomial 0x07. Entry 1 shifts seven
// times to 0x80, then the eighth step drops the top bit and leaves 0x07.
constexpr std::array<uint8_t, 256> makeCrc8() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t c = static_cast<uint8_t>(i);
    for (int b = 0; b < 8; ++b) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
    t[i] = c;
  }
  return t;
}
// The byte starts in the high half so that its bits leave from the top, as in the 8-bit table.
// Entry 1 comes out as 0x8005, the polynomial itself.
constexpr std::array<uint16_t, 256> makeCrc16() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc8 = makeCrc8();
constexpr auto kCrc16 = makeCrc16();

constexpr uint32_t kRates[12] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
// Index 3 is only a placeholder, since the parser refuses that code before the lookup.
constexpr uint32_t kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};

}  // namespace

// Passing an earlier result as crc continues the sum, so a frame may be fed in pieces. There is no
// final inversion: running over the data and then its stored CRC, high byte first, ends at 0.
uint16_t flacCrc16(const uint8_t* data, size_t size, uint16_t crc) {
  for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ data[i]]);
  return crc;
}

std::optional<FlacStreamInfo> parseFlacStreamInfo(const uint8_t* data, size_t size) {
  // The fields read below take 144 bits, or 18 bytes, so this check means the reader cannot
  // overrun. The MD5 and anything after it are ignored.
  if (size < kFlacStreamInfoBytes) return std::nullopt;
  BitReader bits(data, size);
  FlacStreamInfo s;
  s.minBlockSize = bits.read(16);
  s.maxBlockSize = bits.read(16);
  s.minFrameSize = bits.read(24);
  s.maxFrameSize = bits.read(24);
  s.sampleRate = bits.read(20);
  s.channels = bits.read(3) + 1;
  s.bitsPerSample = bits.read(5) + 1;
  s.totalSamples = (uint64_t{bits.read(4)} << 32) | bits.read(32);
  if (s.maxBlockSize < 16 || s.minBlockSize > s.maxBlockSize || s.sampleRate == 0 || s.bitsPerSample < 4) {
    return std::nullopt;
  }
  return s;
}

AudioStreamBasicDescription FlacStreamInfo::format() const {
  AudioStreamBasicDescription f{};
  f.mSampleRate = sampleRate;
  f.mFormatID = kAudioFormatFLAC;
  f.mFormatFlags = losslessBitDepthFlag(bitsPerSample);
  // With a variable block size no single count is true, and 0 is the platform's mark for that. The
  // byte counts stay 0 because compressed packets differ in size.
  f.mFramesPerPacket = fixedBlockSize() ? maxBlockSize : 0;
  f.mChannelsPerFrame = channels;
  return f;
}

// For blocks of 4096 frames, 2 channels and 16 bits the estimate is 4096 * 2 * 17 / 8 + 16 + 32 =
// 17456 bytes. The 64-bit product cannot wrap before the cap of 1 << 24 applies.
uint32_t FlacStreamInfo::frameSizeBound() const {
  if (maxFrameSize != 0) return maxFrameSize;
  // Verbatim subframes of the widest samples (side channels one bit wider), plus headers and padding.
  uint64_t bound = uint64_t{maxBlockSize} * channels * (bitsPerSample + 1) / 8 + channels * 8 + 32;
  return static_cast<uint32_t>(std::min<uint64_t>(bound, 1u << 24));
}

std::optional<FlacFrameHeader> parseFlacFrameHeader(const uint8_t* p, size_t size) {
  // Six bytes is the shortest header: four fixed, one for the number, one for the CRC. The second
  // byte's low bit is left out of the sync test because it selects the blocking strategy.
  if (size < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return std::nullopt;
  FlacFrameHeader h{};
  h.variableBlockSize = p[1] & 1;
  uint32_t blockCode = p[2] >> 4;
  uint32_t rateCode = p[2] & 0xF;
  uint32_t channelCode = p[3] >> 4;
  uint32_t bitsCode = (p[3] >> 1) & 7;
  if (blockCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (p[3] & 1)) return std::nullopt;
  // The coded number: UTF-8-like, up to 7 bytes (36 bits).
  size_t at = 4;
  uint8_t lead = p[at++];
  int extra = 0;
  uint64_t number;
  if (!(lead & 0x80)) {
    number = lead;
  } else {
    // The leading ones give the sequence length. One alone marks a continuation byte and eight is
    // no valid lead. C4 80 has two ones, so one byte follows: 4 << 6 | 0 = 256.
    int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones))) ++ones;
    if (ones < 2 || ones > 7) return std::nullopt;
    extra = ones - 1;
    number = lead & (0x7F >> ones);
    if (!h.variableBlockSize && extra > 5) return std::nullopt;  // frame numbers fit 31 bits
    for (int i = 0; i < extra; ++i) {
      if (at >= size) return std::nullopt;
      uint8_t b = p[at++];
      if ((b & 0xC0) != 0x80) return std::nullopt;
      number = (number << 6) | (b & 0x3F);
    }
  }
  h.number = number;
  if (blockCode == 1) {
    h.blockSize = 192;
  } else if (blockCode <= 5) {
    h.blockSize = 576u << (blockCode - 2);
  } else if (blockCode == 6 || blockCode == 7) {
    // These bytes follow the coded number and precede the sample rate bytes, so `at` must advance
    // in this order. The stored value is the size less one: 0F FF means 4096.
    size_t n = blockCode == 6 ? 1 : 2;
    if (at + n > size) return std::nullopt;
    h.blockSize = (n == 1 ? p[at] : (p[at] << 8 | p[at + 1])) + 1u;
    at += n;
  } else {
    h.blockSize = 256u << (blockCode - 8);
  }
  if (rateCode < 12) {
    h.sampleRate = kRates[rateCode];
  } else {
    size_t n = rateCode == 12 ? 1 : 2;
    if (at + n > size) return std::nullopt;
    uint32_t v = n == 1 ? p[at] : (p[at] << 8 | p[at + 1]);
    // Code 12 counts kHz, 13 Hz and 14 tens of Hz, so 4410 under code 14 is 44100.
    h.sampleRate = rateCode == 12 ? v * 1000 : rateCode == 13 ? v : v * 10;
    at += n;
  }
  h.bitsPerSample = kBits[bitsCode];
  // The CRC covers every byte before it, including the optional ones, so it can only be located
  // now. The longest header is 4 + 7 + 2 + 2 + 1 = 16 bytes, which is kFlacMaxFrameHeaderBytes.
  if (at >= size) return std::nullopt;
  uint8_t crc = 0;
  for (size_t i = 0; i < at; ++i) crc = kCrc8[crc ^ p[i]];
  if (crc != p[at]) return std::nullopt;
  h.headerBytes = static_cast<uint32_t>(at + 1);
  return h;
}

}  // namespace layer::audio

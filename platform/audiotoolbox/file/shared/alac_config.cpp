/*
 * Finds an ALAC configuration, bare or behind atom headers, and turns it into a stream format with
 * a copy of its bytes. findAlacConfig settles where it starts and that it is complete; parseBare
 * then reads the fields and refuses implausible ones.
 */
#include "platform/audiotoolbox/file/shared/alac_config.h"

#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

// The 0 for other depths also tells parseBare to refuse the configuration.
uint32_t losslessBitDepthFlag(uint32_t bits) {
  switch (bits) {
    case 16:
      return kAppleLosslessFormatFlag_16BitSourceData;
    case 20:
      return kAppleLosslessFormatFlag_20BitSourceData;
    case 24:
      return kAppleLosslessFormatFlag_24BitSourceData;
    case 32:
      return kAppleLosslessFormatFlag_32BitSourceData;
    default:
      return 0;
  }
}

namespace {

// Reads at fixed offsets without a length check, so p must have kAlacConfigBytes readable.
std::optional<AlacConfig> parseBare(const uint8_t* p) {
  AlacConfig c;
  uint32_t frameLength = read_be32(p);
  uint32_t bitDepth = p[5];
  uint32_t channels = p[9];
  uint32_t rate = read_be32(p + 20);
  if (frameLength == 0 || frameLength > (1u << 20) || !plausibleChannels(channels) || !plausibleRate(rate) ||
      losslessBitDepthFlag(bitDepth) == 0) {
    return std::nullopt;
  }
  c.bytes.assign(p, p + kAlacConfigBytes);
  c.maxFrameBytes = read_be32(p + 12);
  AudioStreamBasicDescription& f = c.format;
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatAppleLossless;
  f.mFormatFlags = losslessBitDepthFlag(bitDepth);
  f.mFramesPerPacket = frameLength;
  f.mChannelsPerFrame = channels;
  return c;
}

}  // namespace

std::optional<AlacConfig> findAlacConfig(const uint8_t* data, size_t size) {
  // Atom forms: [size 'frma' 'alac'] then [size 'alac' version/flags config].
  size_t at = 0;
  if (size >= 12 && std::memcmp(data + 4, "frma", 4) == 0) at = 12;
  // Either header may be absent: the configuration starts at 24 behind both, at 12 behind one and
  // at 0 when bare.
  if (size >= at + 12 && std::memcmp(data + at + 4, "alac", 4) == 0) at += 12;
  if (size < at + kAlacConfigBytes) return std::nullopt;
  return parseBare(data + at);
}

}  // namespace layer::audio

/*
 * Decodes the four-byte MPEG audio frame header and the optional first frame that describes the
 * rest of a stream. parseMpegAudioHeader turns bit fields into table lookups and derives the frame
 * length, the distance to the next header. Its result then feeds parseMpegHeaderFrame, which needs
 * the version, channels, CRC flag and length to locate and bound the tags. Everything is computed
 * from the arguments and constant tables, with no state kept between frames.
 */
#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"

namespace layer::audio {

namespace {

// kbit/s by [MPEG-1 or not][layer - 1][index].
constexpr uint16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// Rows follow the order of MpegVersion, whose value is used as the index, so the two must change
// together.
constexpr uint32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

uint32_t frameBytesFor(MpegVersion version, int layer, uint32_t bitrate, uint32_t rate, uint32_t padding) {
  if (layer == 1) return (12 * bitrate / rate + padding) * 4;
  if (layer == 3 && version != MpegVersion::Mpeg1) return 72 * bitrate / rate + padding;
  return 144 * bitrate / rate + padding;
}

}  // namespace

std::optional<MpegAudioHeader> parseMpegAudioHeader(const uint8_t* p) {
  // Only eleven sync bits are tested, because MPEG-2.5 clears the twelfth, which is read here as
  // part of the version.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  int versionBits = (p[1] >> 3) & 3;
  int layerBits = (p[1] >> 1) & 3;
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  // These values are reserved or, for bitrate index 0, give no length. Refusing them here also
  // keeps the lookups below inside their tables and the rate divisor above zero.
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
    return std::nullopt;
  }
  if ((p[3] & 3) == 2) return std::nullopt;  // reserved emphasis
  MpegAudioHeader h{};
  h.version = versionBits == 3 ? MpegVersion::Mpeg1 : versionBits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
  h.layer = 4 - layerBits;
  h.sampleRateIndex = static_cast<uint8_t>(rateIndex);
  h.sampleRate = kSampleRates[static_cast<int>(h.version)][rateIndex];
  h.bitrate = kBitrates[h.version == MpegVersion::Mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000u;
  h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
  // The bit is inverted: 0 means that a 2-byte CRC follows the header.
  h.crcProtected = (p[1] & 1) == 0;
  h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && h.version != MpegVersion::Mpeg1) ? 576 : 1152;
  h.frameBytes = frameBytesFor(h.version, h.layer, h.bitrate, h.sampleRate, (p[2] >> 1) & 1);
  if (h.frameBytes < kMpegHeaderBytes + (h.crcProtected ? 2 : 0)) return std::nullopt;
  return h;
}

uint32_t MpegAudioHeader::largestFrameBytes() const {
  // Index 14 is the highest usable bitrate in each row. For MPEG-1 Layer III at 44100 Hz that is
  // 320 kbit/s, giving 1044 bytes plus 1 of padding, 1045.
  uint32_t largest = kBitrates[version == MpegVersion::Mpeg1 ? 0 : 1][layer - 1][14] * 1000u;
  return frameBytesFor(version, layer, largest, sampleRate, 1);
}

uint32_t MpegAudioHeader::sideInfoBytes() const {
  if (version == MpegVersion::Mpeg1) return channels == 1 ? 17 : 32;
  return channels == 1 ? 9 : 17;
}

// The caller must hold all h.frameBytes bytes of the frame, since offsets are checked against that
// length alone. Fields that are not declared or do not fit stay empty.
std::optional<MpegHeaderFrame> parseMpegHeaderFrame(const MpegAudioHeader& h, const uint8_t* frame) {
  if (h.layer != 3) return std::nullopt;
  MpegHeaderFrame declared;
  // Xing and Info sit after the side information: the tag, flags, then the
  // fields the flags name in order (frames, bytes, ...).
  size_t xing = kMpegHeaderBytes + (h.crcProtected ? 2 : 0) + h.sideInfoBytes();
  if (xing + 8 <= h.frameBytes &&
      (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
    declared.constantBitRate = std::memcmp(frame + xing, "Info", 4) == 0;
    uint32_t flags = read_be32(frame + xing + 4);
    size_t field = xing + 8;
    if ((flags & 1) && field + 4 <= h.frameBytes) {
      declared.frames = read_be32(frame + field);
      field += 4;
    }
    if ((flags & 2) && field + 4 <= h.frameBytes) {
      declared.bytes = read_be32(frame + field);
      field += 4;
    }
    // The seek table and quality are not used, but their sizes must be added to reach the encoder
    // tag. An offset that ends up past the frame is caught by the next check.
    if (flags & 4) field += 100;  // seek table
    if (flags & 8) field += 4;    // quality
    // The encoder tag: a 9-byte version string; delay and padding, 12 bits each, at bytes 21 to 23.
    if (field + 24 <= h.frameBytes &&
        (std::memcmp(frame + field, "LAME", 4) == 0 || std::memcmp(frame + field, "Lavc", 4) == 0 ||
         std::memcmp(frame + field, "Lavf", 4) == 0)) {
      const uint8_t* d = frame + field + 21;
      // The two 12-bit values share the middle byte. Bytes 24 04 50 give a delay of 0x240 = 576
      // and a padding of 0x450 = 1104.
      declared.encoderDelay = (uint32_t{d[0]} << 4) | (d[1] >> 4);
      declared.encoderPadding = ((uint32_t{d[1]} & 0x0F) << 8) | d[2];
    }
    return declared;
  }
  // VBRI: 32 bytes after the header; version, delay, quality, then bytes and frames.
  size_t vbri = kMpegHeaderBytes + 32;
  if (vbri + 18 <= h.frameBytes && std::memcmp(frame + vbri, "VBRI", 4) == 0) {
    declared.bytes = read_be32(frame + vbri + 10);
    declared.frames = read_be32(frame + vbri + 14);
    return declared;
  }
  return std::nullopt;
}

}  // namespace layer::audio

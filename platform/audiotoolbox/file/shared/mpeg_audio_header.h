// MPEG audio frame headers (ISO 11172-3 and 13818-3, with the MPEG-2.5
// extension): Layers I, II and III, MPEG-1, 2 and 2.5. Free-format frames
// (bitrate index 0) carry no length and are not accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace layer::audio {

enum class MpegVersion : uint8_t { Mpeg1, Mpeg2, Mpeg25 };

struct MpegAudioHeader {
  MpegVersion version;
  int layer;                 // 1, 2 or 3
  uint32_t sampleRate;       // Hz
  uint32_t bitrate;          // bits per second
  uint32_t channels;         // 1 or 2
  uint32_t frameBytes;       // the whole frame, header included
  uint32_t samplesPerFrame;  // 384, 1152 or 576
  bool crcProtected;
  uint8_t sampleRateIndex;

  // Whether another frame may follow this one in the same stream.
  bool sameStream(const MpegAudioHeader& other) const {
    return version == other.version && layer == other.layer && sampleRateIndex == other.sampleRateIndex;
  }
  // The largest frame any bitrate of this version, layer and rate gives.
  uint32_t largestFrameBytes() const;
  // Bytes of Layer III side information, after the header and its CRC.
  uint32_t sideInfoBytes() const;
};

inline constexpr size_t kMpegHeaderBytes = 4;

// The header at p (4 bytes), or nothing when these bytes are not one.
std::optional<MpegAudioHeader> parseMpegAudioHeader(const uint8_t* p);

// What a Xing, Info or VBRI header frame (a Layer III frame that holds no
// audio) declares about the frames after it.
struct MpegHeaderFrame {
  std::optional<uint64_t> frames;  // audio frames
  std::optional<uint64_t> bytes;   // audio bytes
  // "Info" rather than "Xing": the encoder wrote every frame at one bitrate.
  bool constantBitRate = false;
  // The encoder's tag (LAME, or FFmpeg's of the same layout) after a Xing or
  // Info header: samples it put before the audio and after it.
  std::optional<uint32_t> encoderDelay;
  std::optional<uint32_t> encoderPadding;
};

// Samples an MPEG audio decoder outputs before the first one the encoder was
// given (its filter bank's delay), which the encoder's delay does not count.
inline constexpr uint32_t kMpegDecoderDelaySamples = 529;

// The header frame's declarations when `frame` (frameBytes long) is one.
std::optional<MpegHeaderFrame> parseMpegHeaderFrame(const MpegAudioHeader& header, const uint8_t* frame);

}  // namespace layer::audio

/*
 * Reads the format and frame count from the 'COMM' chunk and works out where the frames of 'SSND'
 * lie. The file header decides between AIFF and AIFC, and that choice sets how long 'COMM' must be
 * and whether it names a compression. Once the format is known, beginAudio combines it with the
 * sound offset, the chunk length and the bytes left to set the packet count and start the run of
 * constant-size packets.
 */
#include "platform/audiotoolbox/file/containers/aiff/aiff_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

bool looksLikeAiff(const uint8_t* p, size_t size) {
  return size >= 12 && std::memcmp(p, "FORM", 4) == 0 &&
         (std::memcmp(p + 8, "AIFF", 4) == 0 || std::memcmp(p + 8, "AIFC", 4) == 0);
}

AiffParser::AiffParser(const ParseContext& context) : ChunkedParser(context) { info_.fileType = kAudioFileAIFFType; }

OSStatus AiffParser::readFileHeader(const uint8_t* header) {
  if (!looksLikeAiff(header, 12)) return kAudioFileUnsupportedFileTypeError;
  // readChunk depends on this flag, so the file header has to be read before any chunk.
  compressed_ = std::memcmp(header + 8, "AIFC", 4) == 0;
  info_.fileType = compressed_ ? kAudioFileAIFCType : kAudioFileAIFFType;
  return noErr;
}

ChunkedParser::ChunkHeader AiffParser::readChunkHeader(const uint8_t* header) const {
  return ChunkHeader{read_be32(header), uint64_t{read_be32(header + 4)}};
}

ChunkedParser::ChunkRole AiffParser::roleOf(uint32_t id) const {
  if (id == fourCharCode("COMM")) return ChunkRole::Read;
  if (id == fourCharCode("SSND")) return ChunkRole::Audio;
  return ChunkRole::Skip;
}

OSStatus AiffParser::readChunk(uint32_t, const uint8_t* body, size_t size) {
  // The common fields take 18 bytes: channels 2, frames 4, bits 2 and an 80-bit rate of 10. AIFC
  // adds a 4-byte compression code, which makes 22.
  if (size < 18 || (compressed_ && size < 22)) return kAudioFileInvalidChunkError;
  uint32_t channels = read_be16(body);
  sampleFrames_ = read_be32(body + 2);
  uint32_t bits = read_be16(body + 6);
  double rate = read_be_extended80(body + 8);
  uint32_t compression = compressed_ ? read_be32(body + 18) : fourCharCode("NONE");
  if (!plausibleChannels(channels) || !plausibleRate(rate)) return kAudioFileUnsupportedDataFormatError;
  // Samples take whole bytes: 12 bits give 19 / 8 = 2 bytes, 24 bits give 31 / 8 = 3.
  uint32_t bytes = (bits + 7) / 8;
  // Captures bits and bytes by reference, so the cases below that fix the width must assign them
  // before the call.
  auto integer = [&](bool bigEndian, SampleKind kind) -> OSStatus {
    if (bits == 0 || bits > 32) return kAudioFileUnsupportedDataFormatError;
    info_.format = linearPCM(rate, channels, bytes, bits, kind, bigEndian);
    return noErr;
  };
  OSStatus s = noErr;
  switch (compression) {
    case fourCharCode("NONE"):
    case fourCharCode("twos"):
      s = integer(true, SampleKind::SignedInteger);
      break;
    case fourCharCode("sowt"):
      s = integer(false, SampleKind::SignedInteger);
      break;
    // This code fixes the sample at 8 unsigned bits, whatever width 'COMM' states.
    case fourCharCode("raw "):
      bits = 8;
      bytes = 1;
      s = integer(false, SampleKind::UnsignedInteger);
      break;
    case fourCharCode("in24"):
    // The reversed spelling marks the little-endian form; only 'in24' passes true for big-endian.
    case fourCharCode("23ni"):
      bits = 24;
      bytes = 3;
      s = integer(compression == fourCharCode("in24"), SampleKind::SignedInteger);
      break;
    case fourCharCode("in32"):
      bits = 32;
      bytes = 4;
      s = integer(true, SampleKind::SignedInteger);
      break;
    case fourCharCode("fl32"):
    case fourCharCode("FL32"):
      info_.format = linearPCM(rate, channels, 4, 32, SampleKind::Float, true);
      break;
    case fourCharCode("fl64"):
    case fourCharCode("FL64"):
      info_.format = linearPCM(rate, channels, 8, 64, SampleKind::Float, true);
      break;
    case fourCharCode("ulaw"):
    case fourCharCode("ULAW"):
      info_.format = companded(kAudioFormatULaw, rate, channels);
      break;
    case fourCharCode("alaw"):
    case fourCharCode("ALAW"):
      info_.format = companded(kAudioFormatALaw, rate, channels);
      break;
    default:
      return kAudioFileUnsupportedDataFormatError;
  }
  if (s) return s;
  // Set only after a format was accepted, since describesAudio reports this flag.
  info_.hasFormat = true;
  info_.packetSizeUpperBound = info_.format.mBytesPerPacket;
  return noErr;
}

OSStatus AiffParser::notePrefix(const uint8_t* prefix) {
  soundOffset_ = read_be32(prefix);
  return noErr;
}

OSStatus AiffParser::beginAudio(const uint8_t* prefix, uint64_t audioStart, std::optional<uint64_t> audioBytes) {
  // Without a prefix the offset kept by notePrefix, or 0, still applies.
  if (prefix) soundOffset_ = read_be32(prefix);
  uint32_t frameBytes = info_.format.mBytesPerPacket;
  uint64_t start = audioStart + soundOffset_;
  // An offset past the chunk's end leaves 0 bytes instead of wrapping below zero. An unknown chunk
  // length becomes UINT64_MAX, so that the limits below decide.
  uint64_t bytes = audioBytes ? (*audioBytes > soundOffset_ ? *audioBytes - soundOffset_ : 0) : UINT64_MAX;
  // 'COMM' counts the frames; the chunk may hold padding after them.
  if (sampleFrames_ <= UINT64_MAX / frameBytes) bytes = std::min(bytes, sampleFrames_ * frameBytes);
  if (std::optional<uint64_t> left = bytesAfter(start)) bytes = std::min(bytes, *left);
  info_.dataOffset = start;
  // A scanning parse counts the whole frames that are really there, others trust 'COMM'. With 1000
  // frames of 4 bytes but only 3990 bytes left, scanning gives 997 packets and 3988 bytes,
  // otherwise 1000 and 4000.
  info_.packetCount = scanning() ? bytes / frameBytes : sampleFrames_;
  info_.audioDataByteCount = *info_.packetCount * frameBytes;
  constantRun_.begin(start, bytes, frameBytes);
  return noErr;
}

}  // namespace layer::audio

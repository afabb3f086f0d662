/*
 * Gives ChunkedParser the rules of RIFF: the file header, little-endian chunk sizes, the roles of
 * chunks and the sample format in 'fmt '. readFileHeader() has to run before readChunkHeader(),
 * which needs sizesUnknown_ to interpret a zero 'data' size. readChunk() has to fill info_.format
 * before beginAudio(), which divides by its packet size and starts constantRun_ over the audio
 * bytes.
 */
#include "platform/audiotoolbox/file/containers/wav/wav_parser.h"

#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

namespace {

constexpr uint16_t kFormatPCM = 0x0001;
constexpr uint16_t kFormatFloat = 0x0003;
constexpr uint16_t kFormatALaw = 0x0006;
constexpr uint16_t kFormatMuLaw = 0x0007;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE share these last 14 bytes;
// the first two are the plain format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

bool looksLikeWav(const uint8_t* p, size_t size) {
  return size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0;
}

WavParser::WavParser(const ParseContext& context) : ChunkedParser(context) { info_.fileType = kAudioFileWAVEType; }

OSStatus WavParser::readFileHeader(const uint8_t* header) {
  if (!looksLikeWav(header, 12)) return kAudioFileUnsupportedFileTypeError;
  uint32_t riffSize = read_le32(header + 4);
  // Kept because a zero 'data' size means "unknown" only when this size was not written either.
  sizesUnknown_ = riffSize == 0 || riffSize == 0xFFFFFFFFu;
  return noErr;
}

ChunkedParser::ChunkHeader WavParser::readChunkHeader(const uint8_t* header) const {
  ChunkHeader chunk;
  // The id is read big-endian to match fourCharCode(), while the size after it is little-endian.
  chunk.id = read_be32(header);
  uint32_t size = read_le32(header + 4);
  // Writers that could not seek back leave the sizes at 0 or all ones; then the
  // audio runs to the end. A 0 under a real RIFF size is an empty chunk.
  if (chunk.id == fourCharCode("data") && (size == 0xFFFFFFFFu || (size == 0 && sizesUnknown_))) {
    // No value means that the chunk has no known end; beginAudio() then goes by the input's length
    // if there is one.
    chunk.size = std::nullopt;
  } else {
    chunk.size = size;
  }
  return chunk;
}

ChunkedParser::ChunkRole WavParser::roleOf(uint32_t id) const {
  if (id == fourCharCode("fmt ")) return ChunkRole::Read;
  if (id == fourCharCode("data")) return ChunkRole::Audio;
  // Chunks such as 'LIST' have no bearing on the packets.
  return ChunkRole::Skip;
}

OSStatus WavParser::readChunk(uint32_t id, const uint8_t* body, size_t size) {
  // Only 'fmt ' has the Read role, so the body is always that chunk. Its first 16 bytes are common
  // to all forms.
  if (size < 16) return kAudioFileInvalidChunkError;
  uint16_t tag = read_le16(body);
  uint32_t channels = read_le16(body + 2);
  uint32_t rate = read_le32(body + 4);
  uint32_t blockAlign = read_le16(body + 12);
  uint32_t bits = read_le16(body + 14);
  uint32_t validBits = bits;
  if (tag == kFormatExtensible) {
    // The extended form is 16 common bytes, a 2-byte extension length and 22 bytes of extension,
    // 40 in all. The sub-format GUID starts at 24: its first two bytes are the real tag, and the
    // tail is compared from 26.
    if (size < 40 || read_le16(body + 16) < 22) return kAudioFileInvalidChunkError;
    validBits = read_le16(body + 18);
    if (std::memcmp(body + 26, kGuidTail, sizeof kGuidTail) != 0) return kAudioFileUnsupportedDataFormatError;
    tag = read_le16(body + 24);
    if (validBits == 0) validBits = bits;
  }
  if (!plausibleChannels(channels) || !plausibleRate(rate) || blockAlign == 0)
    return kAudioFileUnsupportedDataFormatError;
  // Samples occupy whole bytes: 12 bits take 2 bytes, 24 bits take 3.
  uint32_t containerBytes = (bits + 7) / 8;
  // Frames must be packed without padding between samples, so 24-bit stereo needs a block align of
  // 6 and one of 8 is refused.
  if (containerBytes == 0 || blockAlign != containerBytes * channels || validBits > bits || validBits == 0) {
    return kAudioFileUnsupportedDataFormatError;
  }
  switch (tag) {
    case kFormatPCM:
      if (containerBytes > 4) return kAudioFileUnsupportedDataFormatError;
      // The container width and the valid bits are passed separately, so 20 valid bits in a 24-bit
      // container keep both numbers. WAV stores 8-bit samples unsigned and wider ones signed.
      info_.format = linearPCM(rate, channels, containerBytes, validBits,
                               bits == 8 ? SampleKind::UnsignedInteger : SampleKind::SignedInteger, false);
      break;
    case kFormatFloat:
      if (bits != 32 && bits != 64) return kAudioFileUnsupportedDataFormatError;
      info_.format = linearPCM(rate, channels, containerBytes, bits, SampleKind::Float, false);
      break;
    case kFormatALaw:
    case kFormatMuLaw:
      if (bits != 8) return kAudioFileUnsupportedDataFormatError;
      info_.format = companded(tag == kFormatALaw ? kAudioFormatALaw : kAudioFormatULaw, rate, channels);
      break;
    default:
      return kAudioFileUnsupportedDataFormatError;
  }
  info_.hasFormat = true;
  // Every packet is one frame of the same size, so the bound is exact.
  info_.packetSizeUpperBound = info_.format.mBytesPerPacket;
  return noErr;
}

OSStatus WavParser::beginAudio(const uint8_t*, uint64_t audioStart, std::optional<uint64_t> audioBytes) {
  // Nonzero by now, because readChunk() refuses a zero block align or container size.
  uint32_t packetBytes = info_.format.mBytesPerPacket;
  std::optional<uint64_t> bytes = audioBytes;
  // The smaller of the declared size and what the input still holds: 1,000 declared with 600 left
  // gives 600. If neither is known, `bytes` stays empty and the counts are left unset.
  if (std::optional<uint64_t> left = bytesAfter(audioStart)) bytes = bytes ? std::min(*bytes, *left) : *left;
  info_.dataOffset = audioStart;
  if (bytes) {
    // Rounds down to whole packets: 1,003 bytes of 4-byte packets count as 1,000 bytes and 250
    // packets.
    info_.audioDataByteCount = *bytes / packetBytes * packetBytes;
    info_.packetCount = *bytes / packetBytes;
  }
  constantRun_.begin(audioStart, bytes, packetBytes);
  return noErr;
}

}  // namespace layer::audio

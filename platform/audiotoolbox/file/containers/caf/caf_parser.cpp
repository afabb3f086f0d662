/*
 * Turns the chunks of a CAF file into a stream format, a codec cookie and the positions of its
 * packets. roleOf picks the chunks to read, readChunk hands each to its own reader, and these fill
 * info_ and the packet table. beginAudio then joins that with the place of the audio data: packets
 * of constant size and duration become a plain run, while other formats get one table entry per
 * packet. The description has to come before the packet table, but a cookie that comes first is
 * kept until the description arrives.
 */
#include "platform/audiotoolbox/file/containers/caf/caf_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/file/shared/alac_config.h"
#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/mpeg4_descriptors.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

namespace {

constexpr uint32_t kCafFloat = 1u << 0;         // kCAFLinearPCMFormatFlagIsFloat
constexpr uint32_t kCafLittleEndian = 1u << 1;  // kCAFLinearPCMFormatFlagIsLittleEndian

// A packet table entry: a big-endian base-128 number, at most 5 bytes for 32 bits.
bool readVarint(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    // The high bit says that more bytes follow, the low seven carry the value: 83 10 reads as (3
    // << 7) + 16 = 400.
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      // Five groups of seven bits hold 35 bits, so a complete number can still be too large for
      // the result.
      if (v > UINT32_MAX) return false;
      value = static_cast<uint32_t>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

bool looksLikeCaf(const uint8_t* p, size_t size) { return size >= 8 && std::memcmp(p, "caff", 4) == 0; }

CafParser::CafParser(const ParseContext& context) : ChunkedParser(context) { info_.fileType = kAudioFileCAFType; }

OSStatus CafParser::readFileHeader(const uint8_t* header) {
  if (!looksLikeCaf(header, 8)) return kAudioFileUnsupportedFileTypeError;
  // Bytes 4 and 5 hold the file version, and only version 1 is accepted.
  return read_be16(header + 4) == 1 ? OSStatus{noErr} : OSStatus{kAudioFileUnsupportedFileTypeError};
}

ChunkedParser::ChunkHeader CafParser::readChunkHeader(const uint8_t* header) const {
  ChunkHeader chunk;
  chunk.id = read_be32(header);
  // The size is signed in the file, because -1 stands for an unknown length. Only 'data' may use
  // it.
  int64_t size = static_cast<int64_t>(read_be64(header + 4));
  if (size >= 0) {
    chunk.size = static_cast<uint64_t>(size);
  } else if (size == -1 && chunk.id == fourCharCode("data")) {
    chunk.size = std::nullopt;  // written while the length was not known: to the end
  } else {
    chunk.size = UINT64_MAX;  // refused by every limit
  }
  return chunk;
}

ChunkedParser::ChunkRole CafParser::roleOf(uint32_t id) const {
  switch (id) {
    case fourCharCode("desc"):
    case fourCharCode("kuki"):
    case fourCharCode("pakt"):
      return ChunkRole::Read;
    case fourCharCode("data"):
      return ChunkRole::Audio;
    default:
      return ChunkRole::Skip;
  }
}

uint64_t CafParser::readLimit(uint32_t id) const {
  // A packet table grows with the length of the audio, so it may take 256 MiB, while the other
  // chunks stop at 1 MiB.
  return id == fourCharCode("pakt") ? uint64_t{256} << 20 : uint64_t{1} << 20;
}

OSStatus CafParser::readChunk(uint32_t id, const uint8_t* body, size_t size) {
  if (id == fourCharCode("desc")) return readDescription(body, size);
  if (id == fourCharCode("kuki")) return readCookie(body, size);
  return readPacketTable(body, size);
}

OSStatus CafParser::readDescription(const uint8_t* body, size_t size) {
  // A second description is refused, since cookie and packet table are interpreted by the first.
  if (size < 32 || info_.hasFormat) return kAudioFileInvalidChunkError;
  AudioStreamBasicDescription f{};
  f.mSampleRate = read_be_float64(body);
  f.mFormatID = read_be32(body + 8);
  f.mFormatFlags = read_be32(body + 12);
  f.mBytesPerPacket = read_be32(body + 16);
  f.mFramesPerPacket = read_be32(body + 20);
  f.mChannelsPerFrame = read_be32(body + 24);
  f.mBitsPerChannel = read_be32(body + 28);
  if (!plausibleRate(f.mSampleRate) || !plausibleChannels(f.mChannelsPerFrame)) {
    return kAudioFileUnsupportedDataFormatError;
  }
  switch (f.mFormatID) {
    case kAudioFormatLinearPCM: {
      // Linear PCM needs one frame per packet and a packet that divides evenly among the channels.
      if (f.mFramesPerPacket != 1 || f.mBytesPerPacket == 0 || f.mBytesPerPacket % f.mChannelsPerFrame != 0 ||
          f.mBitsPerChannel == 0 || f.mBitsPerChannel > 64) {
        return kAudioFileUnsupportedDataFormatError;
      }
      uint32_t bytes = f.mBytesPerPacket / f.mChannelsPerFrame;
      // A 6-byte packet of 2 channels has 3 bytes per sample, so 24 bits fit and 25 are refused.
      if (f.mBitsPerChannel > bytes * 8) return kAudioFileUnsupportedDataFormatError;
      bool isFloat = (f.mFormatFlags & kCafFloat) != 0;
      if (isFloat && f.mBitsPerChannel != 32 && f.mBitsPerChannel != 64) return kAudioFileUnsupportedDataFormatError;
      // The CAF flag marks little-endian while linearPCM takes a big-endian argument, so the test
      // is inverted.
      info_.format =
          linearPCM(f.mSampleRate, f.mChannelsPerFrame, bytes, f.mBitsPerChannel,
                    isFloat ? SampleKind::Float : SampleKind::SignedInteger, (f.mFormatFlags & kCafLittleEndian) == 0);
      break;
    }
    case kAudioFormatULaw:
    case kAudioFormatALaw:
      info_.format = companded(f.mFormatID, f.mSampleRate, f.mChannelsPerFrame);
      break;
    case kAudioFormatMPEG4AAC:
    case kAudioFormatAppleLossless:
      // These codecs must declare a varying packet size (0) and a fixed frame count. The zero size
      // makes variable() true, so that 'pakt' is required.
      if (f.mBytesPerPacket != 0 || f.mFramesPerPacket == 0) return kAudioFileUnsupportedDataFormatError;
      f.mBytesPerFrame = 0;
      info_.format = f;
      // ALAC has no bound at this point; the one in its cookie goes to declaredPacketSizeBound.
      info_.packetSizeUpperBound = f.mFormatID == kAudioFormatMPEG4AAC ? aacPacketSizeBound(f.mChannelsPerFrame) : 0;
      break;
    default:
      return kAudioFileUnsupportedDataFormatError;
  }
  if (info_.format.mBytesPerPacket != 0) info_.packetSizeUpperBound = info_.format.mBytesPerPacket;
  info_.hasFormat = true;
  // hasFormat must be set before this call. Otherwise readCookie would take its early branch and
  // assign rawCookie_ from its own bytes instead of parsing them.
  if (!rawCookie_.empty()) return readCookie(rawCookie_.data(), rawCookie_.size());
  return noErr;
}

OSStatus CafParser::readCookie(const uint8_t* body, size_t size) {
  if (!info_.hasFormat) {
    rawCookie_.assign(body, body + size);  // read once 'desc' says what it is for
    return noErr;
  }
  // Cookies of formats other than ALAC and AAC are ignored without an error.
  if (info_.format.mFormatID == kAudioFormatAppleLossless) {
    std::optional<AlacConfig> config = findAlacConfig(body, size);
    if (!config) return kAudioFileUnsupportedDataFormatError;
    info_.magicCookie = config->bytes;
    // The flags from the codec's own configuration replace those that 'desc' gave.
    info_.format.mFormatFlags = config->format.mFormatFlags;
    info_.declaredPacketSizeBound = config->maxFrameBytes;
  } else if (info_.format.mFormatID == kAudioFormatMPEG4AAC) {
    // Parsed only to check it; the cookie handed on is the chunk as stored.
    std::optional<EsDescriptor> es = parseEsDescriptor(body, size);
    if (!es) return kAudioFileUnsupportedDataFormatError;
    info_.magicCookie.assign(body, body + size);
  }
  return noErr;
}

OSStatus CafParser::readPacketTable(const uint8_t* body, size_t size) {
  // The format must be known first, because it decides which numbers each entry holds. A second
  // table would append to the first and is refused.
  if (size < 24 || !info_.hasFormat || havePacketTable_) return kAudioFileInvalidChunkError;
  uint64_t packets = read_be64(body);
  const int64_t valid = static_cast<int64_t>(read_be64(body + 8));
  const int32_t priming = static_cast<int32_t>(read_be32(body + 16));
  const int32_t remainder = static_cast<int32_t>(read_be32(body + 20));
  // The three counts are taken together or not at all, so one negative field leaves all of them
  // unset without failing the file.
  if (valid >= 0 && priming >= 0 && remainder >= 0) {
    info_.validFrames = static_cast<uint64_t>(valid);
    info_.primingFrames = static_cast<uint32_t>(priming);
    info_.remainderFrames = static_cast<uint32_t>(remainder);
  }
  const uint8_t* p = body + 24;
  const uint8_t* end = body + size;
  // A zero in the format means that the value varies and stands in the table. When both vary, each
  // entry is its size followed by its frame count.
  bool sizes = info_.format.mBytesPerPacket == 0;
  bool frames = info_.format.mFramesPerPacket == 0;
  if (sizes || frames) {
    // Every packet takes at least one byte of the table.
    if (packets > static_cast<uint64_t>(end - p)) return kAudioFileInvalidChunkError;
    // The check above keeps these reservations in proportion to the chunk: a table with 50 bytes
    // of entries cannot claim more than 50 packets.
    packetBytes_.reserve(sizes ? static_cast<size_t>(packets) : 0);
    packetFrames_.reserve(frames ? static_cast<size_t>(packets) : 0);
    for (uint64_t i = 0; i < packets; ++i) {
      uint32_t v = 0;
      if (sizes) {
        if (!readVarint(p, end, v)) return kAudioFileInvalidChunkError;
        packetBytes_.push_back(v);
      }
      if (frames) {
        if (!readVarint(p, end, v)) return kAudioFileInvalidChunkError;
        packetFrames_.push_back(v);
      }
    }
  }
  tablePackets_ = packets;
  havePacketTable_ = true;
  return noErr;
}

// A varying format is not fully described until its packet table has been read, which beginAudio
// relies on when it indexes the per-packet vectors.
bool CafParser::describesAudio() const { return info_.hasFormat && (!variable() || havePacketTable_); }

OSStatus CafParser::beginAudio(const uint8_t*, uint64_t audioStart, std::optional<uint64_t> audioBytes) {
  info_.dataOffset = audioStart;
  std::optional<uint64_t> bytes = audioBytes;
  // Takes the smaller of the chunk's length and what is left after the start; if neither is known,
  // bytes stays empty.
  if (std::optional<uint64_t> left = bytesAfter(audioStart)) bytes = bytes ? std::min(*bytes, *left) : *left;
  if (!variable()) {
    uint32_t each = info_.format.mBytesPerPacket;
    if (bytes) {
      // A partial packet at the end is not counted: 1003 bytes of 4-byte packets make 250 packets
      // and 1000 bytes.
      info_.packetCount = *bytes / each;
      info_.audioDataByteCount = *info_.packetCount * each;
    }
    constantRun_.begin(audioStart, bytes, each);
    useTable_ = false;
    return noErr;
  }
  std::vector<TablePacket> packets;
  packets.reserve(static_cast<size_t>(tablePackets_));
  uint64_t at = audioStart;
  uint64_t end = bytes ? audioStart + *bytes : UINT64_MAX;
  for (uint64_t i = 0; i < tablePackets_; ++i) {
    uint32_t size = packetBytes_.empty() ? info_.format.mBytesPerPacket : packetBytes_[i];
    uint32_t frames = packetFrames_.empty() ? 0 : packetFrames_[i];
    // Comparing with what remains keeps at from passing end and avoids a sum that could wrap. With
    // 250 bytes and three packets of 100, the third finds only 50 left and the loop stops at two.
    if (size > end - at) break;  // past the data's end: truncated
    packets.push_back({at, size, frames});
    at += size;
  }
  // In that example a scanning parse reports 2 packets, others the 3 the table lists; the byte
  // count is 200 in both cases.
  info_.packetCount = scanning() ? packets.size() : tablePackets_;
  info_.audioDataByteCount = at - audioStart;
  packetBytes_ = {};
  packetFrames_ = {};
  useTable_ = true;
  tableRun_.begin(std::move(packets));
  return noErr;
}

}  // namespace layer::audio

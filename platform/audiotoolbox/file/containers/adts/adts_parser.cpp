/*
 * Recognises ADTS AAC and supplies the frame rules that the synced frame parser runs on. One
 * bit-level header decoder serves the format probes, the frame reader and the comparison of two
 * headers, so they agree on what a valid header is. Locking onto a stream turns its first header
 * into an AAC configuration, and from that come the format, the cookie and the packet size bound.
 */
#include "platform/audiotoolbox/file/containers/adts/adts_parser.h"

#include "platform/audiotoolbox/file/shared/mpeg4_descriptors.h"

namespace layer::audio {

namespace {

struct AdtsHeader {
  uint32_t profile;  // object type - 1
  uint32_t rateIndex;
  uint32_t channels;
  uint32_t frameBytes;
  uint32_t headerBytes;
};

// Needs 7 readable bytes at p. With p[2..5] = 50 80 17 5F the profile is 1, the rate index 4, the
// channel count 2 and the frame length (0x17 << 3) + 2 = 186 bytes, header included.
std::optional<AdtsHeader> parse(const uint8_t* p) {
  // The mask leaves out bit 3 (the MPEG version) and bit 0 (no CRC), so either value of both
  // passes.
  if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return std::nullopt;  // sync, layer 0
  AdtsHeader h;
  h.profile = p[2] >> 6;
  h.rateIndex = (p[2] >> 2) & 0xF;
  h.channels = ((p[2] & 1) << 2) | (p[3] >> 6);
  h.frameBytes = ((p[3] & 3u) << 11) | (uint32_t{p[4]} << 3) | (p[5] >> 5);
  h.headerBytes = (p[1] & 1) ? 7 : 9;
  uint32_t rawBlocks = p[6] & 3;
  // A frame no longer than its header would carry no audio, and its length could not move a reader
  // on to the next frame.
  if (h.profile == 3 || aacSampleRateForIndex(h.rateIndex) == 0 || h.channels == 0 || rawBlocks != 0 ||
      h.frameBytes <= h.headerBytes) {
    return std::nullopt;
  }
  return h;
}

}  // namespace

bool isAdtsSync(const uint8_t* data, size_t size) { return size >= 7 && parse(data).has_value(); }

bool looksLikeAdts(const uint8_t* data, size_t size) {
  if (size < 7) return false;
  std::optional<AdtsHeader> first = parse(data);
  if (!first) return false;
  if (first->frameBytes == size) return true;
  // The second header needs 7 bytes of its own: a first frame of 186 bytes takes at least 193
  // bytes of data to confirm, unless it fills the data exactly.
  if (first->frameBytes + 7 > size) return false;
  std::optional<AdtsHeader> second = parse(data + first->frameBytes);
  return second && second->rateIndex == first->rateIndex && second->channels == first->channels;
}

AdtsParser::AdtsParser(const ParseContext& context) : SyncedFrameParser(context) {
  info_.fileType = kAudioFileAAC_ADTSType;
}

std::optional<SyncedFrameParser::Frame> AdtsParser::readHeader(const uint8_t* header) const {
  std::optional<AdtsHeader> h = parse(header);
  if (!h) return std::nullopt;
  return Frame{h->frameBytes, h->headerBytes};
}

bool AdtsParser::sameStream(const uint8_t* a, const uint8_t* b) const {
  std::optional<AdtsHeader> x = parse(a), y = parse(b);
  return x && y && x->profile == y->profile && x->rateIndex == y->rateIndex && x->channels == y->channels;
}

OSStatus AdtsParser::lockStream(const uint8_t* header, uint64_t offset) {
  // Dereferenced without a test, so the caller must pass a header that readHeader has accepted.
  AdtsHeader h = *parse(header);
  // The header stores the object type less one, hence the + 1.
  std::vector<uint8_t> config = audioSpecificConfigFromAdts(h.profile + 1, h.rateIndex, h.channels);
  std::optional<AudioSpecificConfig> parsed = parseAudioSpecificConfig(config.data(), config.size());
  std::optional<AudioStreamBasicDescription> format = parsed ? aacFormat(*parsed, 0) : std::nullopt;
  if (!format) return kAudioFileUnsupportedDataFormatError;
  info_.format = *format;
  info_.hasFormat = true;
  info_.magicCookie = esDescriptorFor(config, 0);
  info_.packetSizeUpperBound = aacPacketSizeBound(format->mChannelsPerFrame);
  info_.dataOffset = offset;
  return noErr;
}

}  // namespace layer::audio

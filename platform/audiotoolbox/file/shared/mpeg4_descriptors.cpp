/*
 * Translates AAC configuration between container bytes and the platform's basic description. On
 * the way in, parseEsDescriptor extracts the decoder specific bytes, parseAudioSpecificConfig
 * decodes such bytes, and aacFormat turns the result into a format. On the way out,
 * audioSpecificConfigFromAdts packs ADTS fields into two bytes that esDescriptorFor can wrap as a
 * cookie. The functions share no state beyond a constant rate table, and the parsers report
 * unusable input as an empty optional.
 */
#include "platform/audiotoolbox/file/shared/mpeg4_descriptors.h"

#include "platform/audiotoolbox/file/shared/bit_reader.h"

namespace layer::audio {

namespace {

constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

// The value 31 is an escape: six more bits follow, giving types 32 to 95.
uint32_t readObjectType(BitReader& bits) {
  uint32_t type = bits.read(5);
  return type == 31 ? 32 + bits.read(6) : type;
}

// Index 15 means the rate itself follows in 24 bits. Reserved indices 13 and 14 become 0, which
// parseAudioSpecificConfig refuses at its end.
uint32_t readRate(BitReader& bits) {
  uint32_t index = bits.read(4);
  return index == 15 ? bits.read(24) : aacSampleRateForIndex(index);
}

// One descriptor's tag and body; false when it does not fit.
bool readDescriptor(const uint8_t*& p, const uint8_t* end, uint8_t& tag, const uint8_t*& body, size_t& bodySize) {
  // On success p stands after the whole descriptor, so repeated calls walk siblings, and a caller
  // descends by walking body instead. On failure p may already have moved.
  if (p >= end) return false;
  tag = *p++;
  size_t length = 0;
  // Each byte adds seven bits, so both 02 and 80 80 80 02 give a length of 2. The loop stops after
  // four bytes even if the last one asks for more.
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    length = (length << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  // Comparing with the bytes left, rather than adding length to p first, avoids forming a pointer
  // beyond the buffer.
  if (length > static_cast<size_t>(end - p)) return false;
  body = p;
  bodySize = length;
  p += length;
  return true;
}

void appendDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body) {
  out.push_back(tag);
  // Four-byte length form, as the platform's encoders write it.
  size_t n = body.size();
  // The first three bytes carry the "more" bit even when their seven bits are zero, so the header
  // takes 5 bytes whatever the body size. Bodies must stay below 2^28 bytes for the length to fit.
  out.push_back(static_cast<uint8_t>(0x80 | ((n >> 21) & 0x7F)));
  out.push_back(static_cast<uint8_t>(0x80 | ((n >> 14) & 0x7F)));
  out.push_back(static_cast<uint8_t>(0x80 | ((n >> 7) & 0x7F)));
  out.push_back(static_cast<uint8_t>(n & 0x7F));
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

uint32_t aacSampleRateForIndex(uint32_t index) { return index < 13 ? kRates[index] : 0; }

std::optional<AudioSpecificConfig> parseAudioSpecificConfig(const uint8_t* data, size_t size) {
  BitReader bits(data, size);
  AudioSpecificConfig c;
  c.objectType = readObjectType(bits);
  c.sampleRate = readRate(bits);
  c.channelConfiguration = bits.read(4);
  c.outputSampleRate = c.sampleRate;
  if (c.objectType == 5 || c.objectType == 29) {
    // Explicit SBR: the output rate follows, then the core coder's type.
    c.outputSampleRate = readRate(bits);
    uint32_t core = readObjectType(bits);
    // Only AAC LC is accepted under SBR or PS, which is why the core type is simply set to 2
    // below.
    if (core != 2) return std::nullopt;
  }
  uint32_t core = (c.objectType == 5 || c.objectType == 29) ? 2 : c.objectType;
  if (core == 1 || core == 2 || core == 3 || core == 4 || core == 6 || core == 7 || core == 17 || core == 19 ||
      core == 20 || core == 21 || core == 22 || core == 23) {
    c.framesPerPacket = bits.read(1) ? 960 : 1024;  // GASpecificConfig frameLengthFlag
  }
  // One check at the end is enough because reads past the data yield zero bits. Empty input would
  // otherwise pass as type 0 at 96000 Hz, index 0 of the rate table.
  if (bits.overrun() || c.sampleRate == 0 || c.outputSampleRate == 0) return std::nullopt;
  return c;
}

std::optional<EsDescriptor> parseEsDescriptor(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  uint8_t tag;
  const uint8_t* body;
  size_t bodySize;
  // The three bytes required here are the ES_ID and the flags, which the next reads take without
  // further checks.
  if (!readDescriptor(p, end, tag, body, bodySize) || tag != 0x03 || bodySize < 3) return std::nullopt;
  const uint8_t* q = body + 2;
  const uint8_t* qEnd = body + bodySize;
  uint8_t flags = *q++;
  if (flags & 0x80) q += 2;  // dependsOn_ES_ID
  if (flags & 0x40) {        // URL
    if (q >= qEnd) return std::nullopt;
    q += 1 + *q;
  }
  if (flags & 0x20) q += 2;  // OCR_ES_Id
  // The two-byte skips above do not check the end themselves, so this must come before the loop
  // uses q.
  if (q > qEnd) return std::nullopt;
  while (q < qEnd) {
    if (!readDescriptor(q, qEnd, tag, body, bodySize)) return std::nullopt;
    // Other descriptors at this level are passed over, since readDescriptor has already moved q
    // beyond them.
    if (tag != 0x04) continue;
    // The fixed fields take 1 + 1 + 3 + 4 + 4 = 13 bytes, and nested descriptors start right after
    // them.
    if (bodySize < 13) return std::nullopt;
    EsDescriptor es;
    es.objectTypeIndication = body[0];
    const uint8_t* r = body + 13;
    const uint8_t* rEnd = body + bodySize;
    while (r < rEnd) {
      const uint8_t* info;
      size_t infoSize;
      // A malformed nested descriptor ends the search but not the parse: the object type is still
      // returned, with decoderSpecificInfo empty. Callers must allow for that.
      if (!readDescriptor(r, rEnd, tag, info, infoSize)) break;
      if (tag == 0x05) {
        es.decoderSpecificInfo.assign(info, info + infoSize);
        break;
      }
    }
    return es;
  }
  return std::nullopt;
}

// Built from the inside out, because each length needs its finished body. A two-byte config gives
// 7 bytes for tag 05, a body of 13 + 7 = 20 for tag 04, a body of 3 + 25 + 6 = 34 for tag 03, and
// 39 bytes in all.
std::vector<uint8_t> esDescriptorFor(const std::vector<uint8_t>& audioSpecificConfig, uint32_t averageBitrate) {
  std::vector<uint8_t> decoderSpecific;
  appendDescriptor(decoderSpecific, 0x05, audioSpecificConfig);
  std::vector<uint8_t> decoderConfig = {0x40, (0x05 << 2) | 1, 0, 0, 0};  // MPEG-4 audio, audio stream, no buffer size
  for (uint32_t rate : {averageBitrate, averageBitrate}) {                // max and average bitrate
    for (int shift = 24; shift >= 0; shift -= 8) decoderConfig.push_back(static_cast<uint8_t>(rate >> shift));
  }
  decoderConfig.insert(decoderConfig.end(), decoderSpecific.begin(), decoderSpecific.end());
  std::vector<uint8_t> es = {0, 0, 0};  // ES_ID 0, no flags
  appendDescriptor(es, 0x04, decoderConfig);
  appendDescriptor(es, 0x06, {0x02});
  std::vector<uint8_t> out;
  appendDescriptor(out, 0x03, es);
  return out;
}

std::vector<uint8_t> audioSpecificConfigFromAdts(uint32_t objectType, uint32_t sampleRateIndex, uint32_t channels) {
  // The fields take 5, 4 and 4 bits, and the three low bits stay 0, which selects 1024-frame
  // packets. Type 2, index 4 and 2 channels give 0x1210, the bytes 12 10. Arguments wider than
  // their fields would spill into their neighbours.
  uint32_t bits = (objectType << 11) | (sampleRateIndex << 7) | (channels << 3);
  return {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

std::optional<AudioStreamBasicDescription> aacFormat(const AudioSpecificConfig& c, uint32_t channelsFallback) {
  // Configurations 1 to 6 equal their channel count, but 7 means eight channels. Zero and values
  // above 7 leave the count to the caller's fallback, and if that is 0 too there is no format.
  uint32_t channels = c.channelConfiguration == 7 ? 8 : c.channelConfiguration;
  if (channels == 0 || c.channelConfiguration > 7) channels = channelsFallback;
  if (channels == 0) return std::nullopt;
  AudioStreamBasicDescription f{};
  f.mFormatID = kAudioFormatMPEG4AAC;
  f.mSampleRate = c.sampleRate;
  f.mFramesPerPacket = c.framesPerPacket;
  if (c.objectType == 5 || c.objectType == 29) {
    // HE-AAC: the platform reports the output rate and frames per packet.
    f.mFormatID = c.objectType == 5 ? kAudioFormatMPEG4AAC_HE : kAudioFormatMPEG4AAC_HE_V2;
    f.mSampleRate = c.outputSampleRate;
    // SBR at twice the core rate also doubles the frames: 24000 Hz rising to 48000 Hz turns 1024
    // into 2048. If the output rate is less than double, the core's count stands.
    f.mFramesPerPacket = c.framesPerPacket * (c.outputSampleRate >= 2 * c.sampleRate ? 2 : 1);
    // Parametric stereo rebuilds two channels from a mono core, so the core's count would be too
    // low.
    if (c.objectType == 29 && channels == 1) channels = 2;
  }
  f.mChannelsPerFrame = channels;
  return f;
}

}  // namespace layer::audio

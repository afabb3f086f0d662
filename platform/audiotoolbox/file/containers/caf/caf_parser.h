// CAF (Core Audio Format): the 'desc' chunk is the basic description itself;
// 'kuki' the codec's cookie; 'pakt' the packet table of formats whose packet
// sizes or frame counts vary; 'data' (after a 4-byte edit count) the audio.
// PCM, µ-law, A-law, AAC and ALAC are read. A stream of a variable-size
// format needs 'pakt' before 'data' ('optm' otherwise); a file may have it
// after.
//
// Cookies: AAC the 'kuki' chunk as stored, an ES descriptor (layout in
// mpeg4_descriptors.h); ALAC the 24-byte ALAC specific config found in it
// (alac_config.h).
#pragma once

#include <vector>

#include "platform/audiotoolbox/file/parser/chunked_parser.h"

namespace layer::audio {

class CafParser final : public ChunkedParser {
 public:
  explicit CafParser(const ParseContext& context);

 protected:
  Layout layout() const override { return {8, 12, false}; }
  OSStatus readFileHeader(const uint8_t* header) override;
  ChunkHeader readChunkHeader(const uint8_t* header) const override;
  ChunkRole roleOf(uint32_t id) const override;
  uint64_t readLimit(uint32_t id) const override;
  OSStatus readChunk(uint32_t id, const uint8_t* body, size_t size) override;
  size_t audioPrefixBytes() const override { return 4; }
  bool describesAudio() const override;
  OSStatus missingDescription() const override { return kAudioFileStreamError_NotOptimized; }
  OSStatus beginAudio(const uint8_t* prefix, uint64_t audioStart, std::optional<uint64_t> audioBytes) override;

 private:
  OSStatus readDescription(const uint8_t* body, size_t size);
  OSStatus readCookie(const uint8_t* body, size_t size);
  OSStatus readPacketTable(const uint8_t* body, size_t size);
  bool variable() const { return info_.format.mBytesPerPacket == 0 || info_.format.mFramesPerPacket == 0; }

  std::vector<uint8_t> rawCookie_;
  bool havePacketTable_ = false;
  uint64_t tablePackets_ = 0;
  std::vector<uint32_t> packetBytes_;   // per packet, when sizes vary
  std::vector<uint32_t> packetFrames_;  // per packet, when frame counts vary
};

bool looksLikeCaf(const uint8_t* p, size_t size);

}  // namespace layer::audio

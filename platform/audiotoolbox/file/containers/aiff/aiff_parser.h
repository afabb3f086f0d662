// AIFF and AIFC: big-endian integer PCM (8-bit signed included), and in AIFC
// also little-endian PCM ('sowt', '23ni'), float ('fl32', 'fl64'), µ-law and
// A-law. Packets are frames. The sample frame count of 'COMM' is the packet
// count; 'SSND' holds the audio after its offset and block size fields.
#pragma once

#include "platform/audiotoolbox/file/parser/chunked_parser.h"

namespace layer::audio {

class AiffParser final : public ChunkedParser {
 public:
  explicit AiffParser(const ParseContext& context);

 protected:
  Layout layout() const override { return {12, 8, true}; }
  OSStatus readFileHeader(const uint8_t* header) override;
  ChunkHeader readChunkHeader(const uint8_t* header) const override;
  ChunkRole roleOf(uint32_t id) const override;
  OSStatus readChunk(uint32_t id, const uint8_t* body, size_t size) override;
  size_t audioPrefixBytes() const override { return 8; }
  bool describesAudio() const override { return info_.hasFormat; }
  OSStatus notePrefix(const uint8_t* prefix) override;
  OSStatus beginAudio(const uint8_t* prefix, uint64_t audioStart, std::optional<uint64_t> audioBytes) override;

 private:
  bool compressed_ = false;  // AIFC
  uint64_t sampleFrames_ = 0;
  uint32_t soundOffset_ = 0;  // bytes between the 'SSND' fields and the first frame
};

bool looksLikeAiff(const uint8_t* p, size_t size);

}  // namespace layer::audio

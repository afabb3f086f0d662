// WAV (RIFF WAVE): integer PCM of 8 (unsigned) to 32 bits, float PCM of 32
// and 64 bits, µ-law and A-law, in the plain and the WAVE_FORMAT_EXTENSIBLE
// 'fmt ' forms. Packets are frames (block align bytes). A 'data' size of
// 0xFFFFFFFF, or of 0 when the RIFF size is unwritten too (encoders that could
// not seek back), runs to the end.
#pragma once

#include "platform/audiotoolbox/file/parser/chunked_parser.h"

namespace layer::audio {

class WavParser final : public ChunkedParser {
 public:
  explicit WavParser(const ParseContext& context);

 protected:
  Layout layout() const override { return {12, 8, true}; }
  OSStatus readFileHeader(const uint8_t* header) override;
  ChunkHeader readChunkHeader(const uint8_t* header) const override;
  ChunkRole roleOf(uint32_t id) const override;
  OSStatus readChunk(uint32_t id, const uint8_t* body, size_t size) override;
  bool describesAudio() const override { return info_.hasFormat; }
  OSStatus beginAudio(const uint8_t* prefix, uint64_t audioStart, std::optional<uint64_t> audioBytes) override;

 private:
  bool sizesUnknown_ = false;  // the RIFF size was left unwritten
};

// Whether these bytes (at least 12) start a WAV file.
bool looksLikeWav(const uint8_t* p, size_t size);

}  // namespace layer::audio

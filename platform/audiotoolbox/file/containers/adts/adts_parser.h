// ADTS AAC: a run of frames, each a 7-byte header (9 with CRC) and one raw
// AAC frame. Packets are the raw frames without their headers, 1024 frames of
// audio each; the magic cookie is an ES descriptor built from the first
// header (layout in mpeg4_descriptors.h). Frames that pack several raw data
// blocks are not accepted.
#pragma once

#include "platform/audiotoolbox/file/parser/synced_frame_parser.h"

namespace layer::audio {

class AdtsParser final : public SyncedFrameParser {
 public:
  explicit AdtsParser(const ParseContext& context);

 protected:
  size_t headerBytes() const override { return 7; }
  std::optional<Frame> readHeader(const uint8_t* header) const override;
  bool sameStream(const uint8_t* a, const uint8_t* b) const override;
  OSStatus lockStream(const uint8_t* header, uint64_t offset) override;
};

// Whether `data` starts with two ADTS frames of one stream (or one that fills it).
bool looksLikeAdts(const uint8_t* data, size_t size);
bool isAdtsSync(const uint8_t* data, size_t size);

}  // namespace layer::audio

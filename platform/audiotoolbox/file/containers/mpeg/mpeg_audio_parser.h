// Raw MPEG audio (.mp3, .mp2, .mp1): a run of frames, each one packet, with
// ID3v2 tags in front and ID3v1 or APE tags behind, none of them audio. A
// Xing, Info or VBRI header frame at the start tells the packet count and is
// not itself an audio packet. No magic cookie.
#pragma once

#include "platform/audiotoolbox/file/parser/synced_frame_parser.h"

namespace layer::audio {

class MpegAudioParser final : public SyncedFrameParser {
 public:
  MpegAudioParser(const ParseContext& context, AudioFileTypeID hint);

 protected:
  size_t headerBytes() const override { return 4; }
  std::optional<Frame> readHeader(const uint8_t* header) const override;
  bool sameStream(const uint8_t* a, const uint8_t* b) const override;
  OSStatus lockStream(const uint8_t* header, uint64_t offset) override;
  bool isMetadataFrame(const uint8_t* data, const Frame& frame) override;
  void frameFollowed(const uint8_t* header) override;

 private:
  std::optional<bool> declaredConstant_;  // what a Xing (false) or Info (true) header says
  uint32_t declaredBitRate_ = 0;          // bits per second from the header's bytes and frames; 0 unknown
  uint32_t firstBitRate_ = 0;             // of the first audio frame
  bool bitRateVaries_ = false;
};

// Whether `data` starts with two MPEG audio frames of one stream (or one that
// fills it exactly), the test for content with no other signature.
bool looksLikeMpegAudio(const uint8_t* data, size_t size);

}  // namespace layer::audio

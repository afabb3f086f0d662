// MP4 and M4A (ISO base media files): the first audio track whose codec is
// AAC, ALAC, FLAC or MP3. Its sample table ('stsz', 'stsc', 'stco'/'co64')
// gives every packet's place. A file may have 'moov' before or after 'mdat';
// a stream needs 'moov' first ('optm' otherwise), because the packets cannot
// be told apart without it. The audio's own length and the encoder's priming
// frames come from the track's edit list, an iTunSMPB comment or the sample
// durations (see mp4_declared_length.h).
//
// Cookies: AAC the ES descriptor of 'esds' (see mpeg4_descriptors.h), ALAC
// the 24-byte config of the 'alac' box (see alac_config.h), FLAC the
// STREAMINFO body of 'dfLa' (see flac_metadata.h); MP3 has none.
#pragma once

#include "platform/audiotoolbox/file/parser/container_parser.h"
#include "platform/audiotoolbox/file/parser/packet_runs.h"

namespace layer::audio {

class Mp4Parser final : public ContainerParser {
 public:
  explicit Mp4Parser(const ParseContext& context);
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) override;

 private:
  enum class State { BoxHeader, Box, Samples, End };
  OSStatus readMovie(const uint8_t* data, size_t size);

  State state_ = State::BoxHeader;
  uint32_t boxType_ = 0;
  uint64_t boxBytes_ = 0;  // the box's body
  bool sawMovie_ = false;
  TablePacketRun samples_;
};

// Whether these bytes (at least 12) start an ISO base media file.
bool looksLikeMp4(const uint8_t* p, size_t size);

}  // namespace layer::audio

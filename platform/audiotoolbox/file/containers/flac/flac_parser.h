// Native FLAC: the "fLaC" marker, metadata blocks (STREAMINFO first), then
// frames. A frame's header does not carry its length, so a frame ends where
// the next one begins: a sync code with a valid header CRC-8, the same
// stream parameters and the frame (or sample) number that must come next.
// The last frame (by STREAMINFO's sample count, or at the end of a file) ends
// where its CRC-16 comes out right. Fixed and variable block sizes are read;
// with variable ones the basic description has 0 frames per packet and every
// description carries its frame count.
//
// Cookie: the 34-byte STREAMINFO body (see flac_metadata.h).
#pragma once

#include <optional>

#include "platform/audiotoolbox/file/parser/container_parser.h"
#include "platform/audiotoolbox/file/shared/flac_metadata.h"

namespace layer::audio {

class FlacParser final : public ContainerParser {
 public:
  explicit FlacParser(const ParseContext& context);
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) override;
  void discontinuity() override;

 private:
  enum class State { Marker, BlockHeader, StreamInfo, Frames };
  Step frames(const uint8_t* data, size_t size, uint64_t offset, bool atEnd);
  Step search(const uint8_t* data, size_t size, bool atEnd);
  // A header at p that may belong to this stream.
  std::optional<FlacFrameHeader> headerAt(const uint8_t* p, size_t size) const;
  uint64_t firstSample(const FlacFrameHeader& h) const;
  Step emit(const uint8_t* data, uint64_t offset, uint32_t bytes, const FlacFrameHeader& h);
  void resetScan();

  State state_ = State::Marker;
  bool lastBlock_ = false;
  uint32_t blockBytes_ = 0;
  std::optional<FlacStreamInfo> streamInfo_;
  bool synced_ = false;
  std::optional<uint64_t> expectedNumber_;  // the number the next frame must have
  std::optional<uint64_t> lastNumber_;      // the last frame's, after a loss of sync
  // The scan of the frame at the front, kept across steps while bytes arrive.
  size_t scanned_ = 0;
  uint16_t crc_ = 0;
  size_t crcBytes_ = 0;
  std::optional<size_t> firstZeroCrcBytes_;  // the last frame's first candidate end
};

bool looksLikeFlac(const uint8_t* p, size_t size);

}  // namespace layer::audio

// The common part of containers that are plain runs of frames, each with a
// sync word and its own length in its header (MPEG audio, ADTS): finding and
// keeping sync, skipping tags between frames, and handing over whole frames.
//
// Sync is trusted only when a valid header is followed by another of the same
// stream exactly where the first frame ends (or, at the very end of a file,
// when the frame ends with it). While in sync, each frame needs only a valid
// header of the same stream; anything else drops sync and the search starts
// again from there, so garbage is stepped over.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

class SyncedFrameParser : public ContainerParser {
 public:
  using ContainerParser::ContainerParser;
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) final;
  void discontinuity() override { synced_ = false; }

 protected:
  struct Frame {
    uint32_t bytes;        // the whole frame, header included
    uint32_t headerBytes;  // leading bytes that are not part of the packet (0: the frame is the packet)
  };
  // Bytes readHeader needs.
  virtual size_t headerBytes() const = 0;
  virtual std::optional<Frame> readHeader(const uint8_t* header) const = 0;
  virtual bool sameStream(const uint8_t* a, const uint8_t* b) const = 0;
  // The first frame of the stream is found: set the format (and cookie).
  virtual OSStatus lockStream(const uint8_t* header, uint64_t offset) = 0;
  // Whether the first frame (whole, `frame.bytes` long) is metadata, not audio.
  virtual bool isMetadataFrame(const uint8_t* data, const Frame& frame) { return false; }
  // A frame of the locked stream follows (it may be seen again when its bytes
  // arrive later): for what the frame headers tell beyond their size.
  virtual void frameFollowed(const uint8_t* header) {}

 private:
  Step search(const uint8_t* data, size_t size, uint64_t offset, bool atEnd);
  Step follow(const uint8_t* data, size_t size, uint64_t offset, bool atEnd);
  // Tags that may sit between frames: their bytes, 0 for none, nothing while undecided.
  std::optional<uint64_t> tagAt(const uint8_t* data, size_t size, bool atEnd) const;
  void flush(const uint8_t* data, uint64_t offset);

  bool locked_ = false;
  bool synced_ = false;
  bool firstFrameSeen_ = false;
  std::array<uint8_t, 16> lockedHeader_{};
  std::vector<AudioStreamPacketDescription> batch_;
  uint64_t batchBytes_ = 0;
};

}  // namespace layer::audio

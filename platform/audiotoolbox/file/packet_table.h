// Where each packet of an open audio file lies, built once at open from the
// parser's announcements, for random access afterwards.
//
// Constant-size packets need no table: one run (offset, packet size, count).
// Variable-size packets take 12 bytes each (offset and size); formats whose
// frames per packet vary add 4 bytes for the frame count, plus one 8-byte
// checkpoint per 256 packets for frame lookups.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/core_audio_types.h"

namespace layer::audio {

class PacketTable {
 public:
  // One packet's place in the file.
  struct Location {
    uint64_t offset;
    uint32_t size;
  };

  // Constant-size packets: a run at `offset` (several runs must be adjacent).
  void addConstantRun(uint64_t offset, uint32_t bytesPerPacket, uint64_t count);
  // One packet of a variable-size format; frames 0 unless frames per packet vary.
  void addPacket(uint64_t offset, uint32_t size, uint32_t frames);
  // Done adding: frees the slack of the growth.
  void seal();

  uint64_t count() const { return constant_ ? constantCount_ : entries_.size(); }
  bool constantSize() const { return constant_; }
  uint32_t maximumPacketSize() const { return maxSize_; }
  uint64_t byteCount() const { return totalBytes_; }
  Location at(uint64_t packet) const;
  // Frames in `packet` when they vary (the table holds them); else 0.
  uint32_t framesIn(uint64_t packet) const { return frames_.empty() ? 0 : frames_[packet]; }
  bool variableFrames() const { return !frames_.empty(); }
  // For variable frames: the packet holding `frame` and the frames before it
  // in that packet; past the end, the packet count. Frames per packet constant:
  // plain division by the caller.
  void frameToPacket(uint64_t frame, uint64_t& packet, uint32_t& offsetInPacket) const;
  uint64_t packetToFrame(uint64_t packet) const;
  uint64_t totalFrames() const { return totalFrames_; }
  // Bytes of memory the table holds.
  size_t memoryBytes() const;

 private:
#pragma pack(push, 4)
  struct Entry {
    uint64_t offset;
    uint32_t size;
  };
#pragma pack(pop)
  static_assert(sizeof(Entry) == 12);
  static constexpr uint64_t kCheckpointEvery = 256;

  bool constant_ = false;
  uint64_t constantOffset_ = 0;
  uint32_t constantSize_ = 0;
  uint64_t constantCount_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint32_t> frames_;       // only when frames per packet vary
  std::vector<uint64_t> checkpoints_;  // frames before packet i * kCheckpointEvery
  uint32_t maxSize_ = 0;
  uint64_t totalBytes_ = 0;
  uint64_t totalFrames_ = 0;
};

}  // namespace layer::audio

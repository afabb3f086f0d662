// The two ways audio data lies in a container once its header is read, shared
// by the parsers: a run of constant-size packets (PCM, µ-law, ...) and a list
// of packets whose offsets and sizes a table in the header gives (MP4, CAF).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

// Constant-size packets from `start`, `length` bytes (none: to the end of the
// input). In stream mode hands over as many whole packets as have arrived;
// in scan mode announces them all at once and skips their bytes. A partial
// packet at the end is dropped.
class ConstantPacketRun {
 public:
  void begin(uint64_t start, std::optional<uint64_t> length, uint32_t bytesPerPacket);
  // In a scan: announce every whole packet of the run (without bytes) and finish.
  void announceAll(const ParseContext& context);
  // Finished: every whole packet of the run has been handed over.
  bool finished() const { return finished_; }
  // data[0] is at `offset` >= start. Returns Consumed/Skip/NeedMore; once
  // finished, Consumed(0).
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd, const ParseContext& context);

 private:
  uint64_t start_ = 0;
  uint64_t end_ = 0;  // UINT64_MAX: to the end of the input
  uint32_t bytesPerPacket_ = 1;
  bool finished_ = true;
};

// One packet the header's table describes, at an absolute input offset.
struct TablePacket {
  uint64_t offset;
  uint32_t size;
  uint32_t frames;  // 0 unless the frames per packet vary
};

// Packets at the offsets a table gives, handed over in table order. The table
// must be in input order for streams (checked by begin).
class TablePacketRun {
 public:
  // Returns false when the packets overlap or go backwards, which a stream cannot serve.
  bool begin(std::vector<TablePacket> packets);
  bool finished() const { return next_ >= packets_.size(); }
  size_t count() const { return packets_.size(); }
  // In scan mode: announce every packet (without bytes) and finish.
  void announceAll(ParserEvents& events);
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd, ParserEvents& events);

 private:
  std::vector<TablePacket> packets_;
  std::vector<AudioStreamPacketDescription> batch_;
  size_t next_ = 0;
};

}  // namespace layer::audio

/*
 * Maps packet numbers to byte ranges, and to frame positions where packets carry their own frame
 * counts. Constant-size packets are stored as one run, others as an entry each. Checkpoints of the
 * running frame total keep frame lookups short; seal() comes after the last packet and before such
 * lookups.
 */
#include "platform/audiotoolbox/file/packet_table.h"

#include <algorithm>

namespace layer::audio {

void PacketTable::addConstantRun(uint64_t offset, uint32_t bytesPerPacket, uint64_t count) {
  if (count == 0) return;
  // Only the first run sets the offset and size. Later ones just add to the count, so they must
  // continue it directly with the same packet size.
  if (!constant_) {
    constant_ = true;
    constantOffset_ = offset;
    constantSize_ = bytesPerPacket;
  }
  constantCount_ += count;
  maxSize_ = std::max(maxSize_, bytesPerPacket);
  totalBytes_ += count * bytesPerPacket;
}

void PacketTable::addPacket(uint64_t offset, uint32_t size, uint32_t frames) {
  // Earlier packets without a frame count get 0, so that frames_ and entries_ share their indexes.
  if (frames != 0 && frames_.size() < entries_.size()) frames_.resize(entries_.size(), 0);
  if (!frames_.empty() || frames != 0) {
    if (entries_.size() % kCheckpointEvery == 0) checkpoints_.push_back(totalFrames_);
    frames_.push_back(frames);
    totalFrames_ += frames;
  }
  entries_.push_back({offset, size});
  maxSize_ = std::max(maxSize_, size);
  totalBytes_ += size;
}

void PacketTable::seal() {
  entries_.shrink_to_fit();
  frames_.shrink_to_fit();
  if (!frames_.empty()) {
    // Rebuild the checkpoints: frame counts may have started after the first packets.
    checkpoints_.clear();
    uint64_t frames = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (i % kCheckpointEvery == 0) checkpoints_.push_back(frames);
      frames += frames_[i];
    }
    totalFrames_ = frames;
  }
  checkpoints_.shrink_to_fit();
}

PacketTable::Location PacketTable::at(uint64_t packet) const {
  // With a run at 44 and 4-byte packets, packet 10 is at 84. `packet` must be below the count; it
  // is not checked here.
  if (constant_) return {constantOffset_ + packet * constantSize_, constantSize_};
  const Entry& e = entries_[packet];
  return {e.offset, e.size};
}

void PacketTable::frameToPacket(uint64_t frame, uint64_t& packet, uint32_t& offsetInPacket) const {
  // The answer for a frame past the end, or when no frame counts are kept.
  packet = count();
  offsetInPacket = 0;
  if (frames_.empty() || frame >= totalFrames_) return;
  // The last checkpoint at or before the frame, then packet by packet.
  size_t group =
      static_cast<size_t>(std::upper_bound(checkpoints_.begin(), checkpoints_.end(), frame) - checkpoints_.begin()) - 1;
  uint64_t p = group * kCheckpointEvery;
  // Counts of 100, 200 and 300 put frame 250 in packet 1 at offset 150.
  uint64_t before = checkpoints_[group];
  while (p < frames_.size() && before + frames_[p] <= frame) before += frames_[p++];
  packet = p;
  offsetInPacket = static_cast<uint32_t>(frame - before);
}

uint64_t PacketTable::packetToFrame(uint64_t packet) const {
  if (frames_.empty()) return 0;
  if (packet >= frames_.size()) return totalFrames_;
  // Starts at the checkpoint at or below the packet, so fewer than kCheckpointEvery counts are
  // added.
  uint64_t p = packet / kCheckpointEvery * kCheckpointEvery;
  uint64_t frames = checkpoints_[p / kCheckpointEvery];
  for (; p < packet; ++p) frames += frames_[p];
  return frames;
}

size_t PacketTable::memoryBytes() const {
  // Counts capacity, not size, which is why seal() shrinks the vectors.
  return entries_.capacity() * sizeof(Entry) + frames_.capacity() * sizeof(uint32_t) +
         checkpoints_.capacity() * sizeof(uint64_t);
}

}  // namespace layer::audio

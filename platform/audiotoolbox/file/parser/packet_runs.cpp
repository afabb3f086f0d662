/*
 * Turns the location of the audio into packetsFound calls, for packets of one size and for packets
 * listed in a table. After begin, a caller either calls announceAll, which needs no input bytes,
 * or calls step repeatedly with the bytes at the current offset. Each step reports at most one
 * batch and answers how far to move; finished() tells when nothing is left to hand over.
 */
#include "platform/audiotoolbox/file/parser/packet_runs.h"

#include <algorithm>
#include <limits>

namespace layer::audio {

namespace {
constexpr uint64_t kToEnd = std::numeric_limits<uint64_t>::max();
// A stream hands constant-size packets over in batches of at most this many
// bytes, so that one push of a large chunk does not make one huge batch.
constexpr uint64_t kMaxConstantBatchBytes = 1u << 20;
}  // namespace

void ConstantPacketRun::begin(uint64_t start, std::optional<uint64_t> length, uint32_t bytesPerPacket) {
  // A size of zero would divide by zero below, so it counts as one byte.
  bytesPerPacket_ = bytesPerPacket == 0 ? 1 : bytesPerPacket;
  start_ = start;
  // A length that would carry start + length past 64 bits is treated as running to the end of the
  // input.
  end_ = length && *length <= kToEnd - start ? start + *length : kToEnd;
  finished_ = false;
}

void ConstantPacketRun::announceAll(const ParseContext& context) {
  if (finished_) return;
  finished_ = true;
  uint64_t end = context.inputSize ? std::min(end_, *context.inputSize) : end_;
  // Without a length or an input size the packets cannot be counted, so none are announced.
  if (end == kToEnd || end <= start_) return;
  uint64_t packets = (end - start_) / bytesPerPacket_;
  if (packets > 0) context.events->packetsFound(start_, nullptr, packets * bytesPerPacket_, packets, nullptr);
}

Step ConstantPacketRun::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd,
                             const ParseContext& context) {
  if (finished_) return Step::consumed(0);
  if (offset < start_) return Step::skip(start_ - offset);
  uint64_t end = end_;
  if (context.inputSize) end = std::min(end, *context.inputSize);
  uint64_t left = end > offset ? end - offset : 0;
  // Rounds down to whole packets: 10 bytes left at 4 per packet give 8.
  uint64_t wholeLeft = left / bytesPerPacket_ * bytesPerPacket_;
  // With a known end, a scan reports the rest in one call and skips it, partial tail included.
  // With an unknown end it goes on in batches, as a stream does.
  if (context.mode == ParseMode::Scan && end != kToEnd) {
    finished_ = true;
    if (wholeLeft > 0) {
      context.events->packetsFound(offset, nullptr, wholeLeft, wholeLeft / bytesPerPacket_, nullptr);
    }
    return Step::skip(left);
  }
  if (wholeLeft == 0) {
    finished_ = true;
    return left == 0 ? Step::consumed(0) : Step::skip(left);  // a partial last packet is not audio
  }
  uint64_t available = std::min<uint64_t>(size, std::min(wholeLeft, kMaxConstantBatchBytes));
  uint64_t whole = available / bytesPerPacket_ * bytesPerPacket_;
  if (whole == 0) {
    if (atEnd) {
      finished_ = true;
      return Step::consumed(0);
    }
    return Step::needMore(bytesPerPacket_);
  }
  context.events->packetsFound(offset, data, whole, whole / bytesPerPacket_, nullptr);
  return Step::consumed(whole);
}

// The list is stored before the order check, so announceAll can still serve it when this returns
// false. Gaps between packets are accepted.
bool TablePacketRun::begin(std::vector<TablePacket> packets) {
  packets_ = std::move(packets);
  next_ = 0;
  for (size_t i = 1; i < packets_.size(); ++i) {
    if (packets_[i].offset < packets_[i - 1].offset + packets_[i - 1].size) return false;
  }
  return true;
}

void TablePacketRun::announceAll(ParserEvents& events) {
  for (size_t i = next_; i < packets_.size();) {
    // One announcement per run of adjacent packets.
    size_t j = i;
    uint64_t bytes = 0;
    batch_.clear();
    // Packets at 1000 (100 bytes), 1100 (50 bytes) and 1200 give a run of two with 150 bytes, then
    // a new run, because 1150 is not 1200. The first comparison holds with bytes at 0, so each
    // pass moves on.
    while (j < packets_.size() && packets_[j].offset == packets_[i].offset + bytes && batch_.size() < 4096) {
      batch_.push_back({static_cast<SInt64>(bytes), packets_[j].frames, packets_[j].size});
      bytes += packets_[j].size;
      ++j;
    }
    events.packetsFound(packets_[i].offset, nullptr, bytes, j - i, batch_.data());
    i = j;
  }
  next_ = packets_.size();
}

Step TablePacketRun::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd, ParserEvents& events) {
  if (finished()) return Step::consumed(0);
  const TablePacket& first = packets_[next_];
  if (first.offset > offset) return Step::skip(first.offset - offset);
  if (first.offset < offset) {
    // The packet started in bytes already passed (possible only after a discontinuity): drop it.
    ++next_;
    return Step::consumed(0);
  }
  if (first.size > size) {
    if (atEnd) {
      next_ = packets_.size();  // truncated: the rest cannot arrive
      return Step::consumed(0);
    }
    return Step::needMore(first.size);
  }
  batch_.clear();
  uint64_t bytes = 0;
  // The checks above ensure that the first packet fits and starts here, so the batch is not empty.
  // The byte limit is tested before a packet is added, so the last one may exceed it.
  while (next_ < packets_.size() && packets_[next_].offset == offset + bytes && packets_[next_].size <= size - bytes &&
         bytes < kMaxConstantBatchBytes) {
    batch_.push_back({static_cast<SInt64>(bytes), packets_[next_].frames, packets_[next_].size});
    bytes += packets_[next_].size;
    ++next_;
  }
  events.packetsFound(offset, data, bytes, batch_.size(), batch_.data());
  return Step::consumed(bytes);
}

}  // namespace layer::audio

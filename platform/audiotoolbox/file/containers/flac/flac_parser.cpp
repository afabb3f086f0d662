/*
 * Splits a FLAC stream into its metadata and its frames, one step at a time on whatever data is at
 * hand. A state machine goes from the marker through the metadata blocks, of which the stream info
 * must be first, to the frames. Frames do not state their length, so the end of one is found by
 * the next header with the right number, or by the CRC when it is the last. The scan state is kept
 * between steps, so waiting for more data does not repeat the work; it counts from the start of
 * the current frame and must be reset when that start moves.
 */
#include "platform/audiotoolbox/file/containers/flac/flac_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/id3.h"

namespace layer::audio {

namespace {
constexpr size_t kBlockHeaderBytes = 4;

// An ID3v1, ID3v2 or APE tag, which some programs append to FLAC files.
bool tagStartsAt(const uint8_t* data, size_t size) {
  return isId3v1(data, size) || apeTagBytes(data, size) || id3v2TagBytes(data, size);
}
}  // namespace

bool looksLikeFlac(const uint8_t* p, size_t size) { return size >= 4 && std::memcmp(p, "fLaC", 4) == 0; }

FlacParser::FlacParser(const ParseContext& context) : ContainerParser(context) { info_.fileType = kAudioFileFLACType; }

// Every count here is relative to the first byte of the current frame, so stale values would make
// the next frame skip bytes or continue a foreign CRC.
void FlacParser::resetScan() {
  scanned_ = 0;
  crc_ = 0;
  crcBytes_ = 0;
  firstZeroCrcBytes_.reset();
}

// The next bytes may begin inside a frame, so a header must be searched for again. lastNumber_
// stays, and the search accepts only later frames.
void FlacParser::discontinuity() {
  if (state_ != State::Frames) return;
  synced_ = false;
  expectedNumber_.reset();
  resetScan();
}

std::optional<FlacFrameHeader> FlacParser::headerAt(const uint8_t* p, size_t size) const {
  std::optional<FlacFrameHeader> h = parseFlacFrameHeader(p, size);
  if (!h) return std::nullopt;
  // Requires streamInfo_ to be set, which the state order ensures before any frame is read.
  const FlacStreamInfo& s = *streamInfo_;
  // A 0 means that the header gives no value of its own, so it cannot contradict the stream info.
  if ((h->sampleRate != 0 && h->sampleRate != s.sampleRate) ||
      (h->bitsPerSample != 0 && h->bitsPerSample != s.bitsPerSample) || h->blockSize > s.maxBlockSize) {
    return std::nullopt;
  }
  return h;
}

uint64_t FlacParser::firstSample(const FlacFrameHeader& h) const {
  // Streams with variable blocks number their frames by first sample, the others by frame: frame 2
  // with blocks of 4096 starts at sample 8192.
  return h.variableBlockSize ? h.number : h.number * streamInfo_->maxBlockSize;
}

Step FlacParser::emit(const uint8_t* data, uint64_t offset, uint32_t bytes, const FlacFrameHeader& h) {
  // Readiness has to be announced before the first packet is delivered.
  announceReady();
  uint32_t frames = info_.format.mFramesPerPacket == 0 ? h.blockSize : 0;
  AudioStreamPacketDescription d{0, frames, bytes};
  events().packetsFound(offset, data, bytes, 1, &d);
  expectedNumber_ = h.variableBlockSize ? h.number + h.blockSize : h.number + 1;
  lastNumber_ = h.number;
  resetScan();
  return Step::consumed(bytes);
}

Step FlacParser::search(const uint8_t* data, size_t size, bool atEnd) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] != 0xFF || (data[i + 1] & 0xFE) != 0xF8) continue;
    // The header may be cut off here. Consuming the bytes before it brings the candidate to the
    // front, and the next call can then ask for its full length.
    if (size - i < kFlacMaxFrameHeaderBytes && !atEnd)
      return i > 0 ? Step::consumed(i) : Step::needMore(kFlacMaxFrameHeaderBytes);
    std::optional<FlacFrameHeader> h = headerAt(data + i, size - i);
    if (!h) continue;
    if (lastNumber_ && h->number <= *lastNumber_) continue;  // frames only go forward
    synced_ = true;
    expectedNumber_.reset();
    resetScan();
    return Step::consumed(i);
  }
  if (atEnd) return Step::done();
  // The last byte is kept because it may be the first half of a sync code.
  return size > 1 ? Step::consumed(size - 1) : Step::needMore(2);
}

Step FlacParser::frames(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  if (!synced_) return search(data, size, atEnd);
  if (size < kFlacMaxFrameHeaderBytes && !atEnd) return Step::needMore(kFlacMaxFrameHeaderBytes);
  std::optional<FlacFrameHeader> h = headerAt(data, size);
  // A jump forward is accepted as a gap, a step back is not: after frame 7, frame 12 passes and
  // frame 5 starts a new search.
  if (!h || (expectedNumber_ && h->number != *expectedNumber_ && !(lastNumber_ && h->number > *lastNumber_))) {
    synced_ = false;
    // Nothing is consumed, so the search starts at this same byte. It cannot pick this header
    // again, which is either invalid or not above lastNumber_.
    return atEnd && size == 0 ? Step::done() : Step::consumed(0);
  }
  const FlacStreamInfo& s = *streamInfo_;
  const size_t bound = std::max<size_t>(s.frameSizeBound(), h->headerBytes + 2);
  // With 10000 samples in blocks of 4096, frame 2 starts at 8192 and holds 1808, which reaches the
  // total and makes it the last. A total of 0 means unknown.
  const bool last = s.totalSamples != 0 && firstSample(*h) + h->blockSize >= s.totalSamples;
  const uint64_t nextNumber = h->variableBlockSize ? h->number + h->blockSize : h->number + 1;

  size_t from = std::max<size_t>(scanned_, h->headerBytes + 2);
  // The window reaches one header beyond the longest frame, so that a header starting right at the
  // bound can still be read whole.
  size_t limit = std::min(size, bound + kFlacMaxFrameHeaderBytes);
  if (last) {
    // The last frame ends where its CRC-16 (over the whole frame) comes out 0.
    // The frame's own bytes bring it to 0 too, about once in 65536 places, so
    // a place counts only where the data ends or a tag follows; the first
    // place of all serves once nothing more can come (junk after the frame).
    size_t end = std::min(size, bound);
    // The CRC starts with the header and continues from crcBytes_ on later calls, so each byte is
    // added once however often more data arrives.
    if (crcBytes_ == 0) {
      crc_ = flacCrc16(data, h->headerBytes);
      crcBytes_ = h->headerBytes;
    }
    for (size_t p = crcBytes_; p < end; ++p) {
      crc_ = flacCrc16(data + p, 1, crc_);
      crcBytes_ = p + 1;
      if (crc_ != 0 || crcBytes_ < h->headerBytes + 2) continue;
      if (crcBytes_ == size || tagStartsAt(data + crcBytes_, size - crcBytes_)) {
        return emit(data, offset, static_cast<uint32_t>(crcBytes_), *h);
      }
      if (!firstZeroCrcBytes_) firstZeroCrcBytes_ = crcBytes_;
    }
    if (firstZeroCrcBytes_ && (atEnd || size >= bound)) {
      return emit(data, offset, static_cast<uint32_t>(*firstZeroCrcBytes_), *h);
    }
    if (atEnd || size >= bound) {
      synced_ = false;  // no end found: not a frame
      resetScan();
      if (atEnd) return Step::done();
      // Moving one byte on keeps the search from finding the same false header again.
      return Step::consumed(1);
    }
    return Step::needMore(size + 1);  // each byte may be the last: the CRC runs along
  }
  for (size_t p = from; p + 1 < limit; ++p) {
    const uint8_t* q = static_cast<const uint8_t*>(std::memchr(data + p, 0xFF, limit - 1 - p));
    if (q == nullptr) break;
    p = static_cast<size_t>(q - data);
    if ((data[p + 1] & 0xFE) != 0xF8) continue;
    if (size - p < kFlacMaxFrameHeaderBytes && !atEnd) {
      // The next call resumes at this candidate instead of scanning the frame from its start.
      scanned_ = p;
      return Step::needMore(p + kFlacMaxFrameHeaderBytes);
    }
    std::optional<FlacFrameHeader> next = headerAt(data + p, size - p);
    // Sync bits can turn up inside compressed audio, so the number must follow exactly: fixed
    // frame 41 ends only at 42, and a variable frame at sample 8192 with 1024 samples ends at
    // 9216.
    if (!next || next->variableBlockSize != h->variableBlockSize || next->number != nextNumber) continue;
    return emit(data, offset, static_cast<uint32_t>(p), *h);
  }
  // The last byte of the window is looked at again next time, since its partner was not available
  // yet.
  scanned_ = limit > 0 ? limit - 1 : 0;
  if (atEnd) {
    // The end of a file: the frame is the rest if its CRC-16 says so.
    if (size <= bound && flacCrc16(data, size) == 0) return emit(data, offset, static_cast<uint32_t>(size), *h);
    return Step::done();
  }
  if (size >= bound + kFlacMaxFrameHeaderBytes) {
    // No next frame within any frame's length: this header was not one. Step
    // over everything looked at, so that the search stays linear.
    synced_ = false;
    lastNumber_ = h->number;
    resetScan();
    return Step::consumed(bound);
  }
  // Every byte may complete the next header; the scan goes on from where it stopped.
  return Step::needMore(size + 1);
}

Step FlacParser::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  switch (state_) {
    case State::Marker:
      if (size < 4) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(4);
      if (!looksLikeFlac(data, size)) return Step::failed(kAudioFileUnsupportedFileTypeError);
      state_ = State::BlockHeader;
      return Step::consumed(4);
    case State::BlockHeader: {
      if (size < kBlockHeaderBytes) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(4);
      uint32_t type = data[0] & 0x7F;
      lastBlock_ = (data[0] & 0x80) != 0;
      blockBytes_ = read_be24(data + 1);
      // The first block must be the stream info, because checking frame headers depends on it.
      if (!streamInfo_) {
        if (type != 0 || blockBytes_ < kFlacStreamInfoBytes) return Step::failed(kAudioFileInvalidFileError);
        state_ = State::StreamInfo;
        return Step::consumed(kBlockHeaderBytes);
      }
      if (type == 127) return Step::failed(kAudioFileInvalidFileError);
      if (lastBlock_) {
        state_ = State::Frames;
        // offset is still at the block header here, so its 4 bytes are added. In the stream info
        // state they are already consumed, and only the block length counts.
        info_.dataOffset = offset + kBlockHeaderBytes + blockBytes_;
      }
      return Step::skip(kBlockHeaderBytes + uint64_t{blockBytes_});
    }
    case State::StreamInfo: {
      if (size < kFlacStreamInfoBytes) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(34);
      streamInfo_ = parseFlacStreamInfo(data, size);
      if (!streamInfo_ || streamInfo_->channels > 8) return Step::failed(kAudioFileUnsupportedDataFormatError);
      info_.format = streamInfo_->format();
      info_.hasFormat = true;
      info_.magicCookie.assign(data, data + kFlacStreamInfoBytes);
      info_.declaredPacketSizeBound = streamInfo_->frameSizeBound();
      if (streamInfo_->totalSamples != 0) info_.validFrames = streamInfo_->totalSamples;
      if (streamInfo_->fixedBlockSize() && streamInfo_->totalSamples != 0) {
        // Rounds up so that a short last block counts: 10000 samples in blocks of 4096 give 14095
        // / 4096 = 3 packets.
        info_.packetCount = (streamInfo_->totalSamples + streamInfo_->maxBlockSize - 1) / streamInfo_->maxBlockSize;
      }
      state_ = lastBlock_ ? State::Frames : State::BlockHeader;
      if (lastBlock_) info_.dataOffset = offset + blockBytes_;
      // The first frame should follow the metadata directly, so it is tried in place before any
      // search.
      synced_ = true;
      // Skips by the stated block length, which may be more than the bytes parsed.
      return Step::skip(blockBytes_);
    }
    case State::Frames:
      return frames(data, size, offset, atEnd);
  }
  return Step::failed(kAudioFileInvalidFileError);
}

}  // namespace layer::audio

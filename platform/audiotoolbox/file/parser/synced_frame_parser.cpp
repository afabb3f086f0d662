/*
 * Alternates between two modes: search looks for a confirmed frame start, and follow walks from
 * frame to frame and reports packets. The first confirmed frame locks the stream, after which both
 * modes accept only its headers. Whole frames gather in a batch whose offsets count from the front
 * of the current buffer, so follow flushes it before it returns.
 */
#include "platform/audiotoolbox/file/parser/synced_frame_parser.h"

#include <cstring>

#include "platform/audiotoolbox/file/shared/id3.h"

namespace layer::audio {

namespace {
// Packets handed over in one call at most, so that batches stay small.
constexpr size_t kMaxBatchPackets = 512;
}  // namespace

// Needs at least one byte. A 0xFF here means a frame, which settles the usual case at once.
std::optional<uint64_t> SyncedFrameParser::tagAt(const uint8_t* data, size_t size, bool atEnd) const {
  if (data[0] == 0xFF) return 0;
  if (size >= 3 && isId3v1(data, size)) return kId3v1Bytes;
  if (std::optional<uint64_t> ape = apeTagBytes(data, size)) return ape;
  if (std::optional<uint64_t> id3 = id3v2TagBytes(data, size)) return id3;
  // Undecided while the bytes could still become one of them.
  bool mayBeApe = size < kApeFooterBytes && std::memcmp(data, "APETAGEX", std::min<size_t>(size, 8)) == 0;
  bool mayBeId3 = size < kId3v2HeaderBytes && std::memcmp(data, "ID3", std::min<size_t>(size, 3)) == 0;
  // At the end of the input nothing can settle the question, so the bytes count as no tag and go
  // on to the header test.
  if ((mayBeApe || mayBeId3) && !atEnd) return std::nullopt;
  return 0;
}

void SyncedFrameParser::flush(const uint8_t* data, uint64_t offset) {
  if (batch_.empty()) return;
  events().packetsFound(offset, data, batchBytes_, batch_.size(), batch_.data());
  batch_.clear();
  batchBytes_ = 0;
}

// A candidate of 417 bytes at i = 10 needs a header of the same stream at 427. If that lies beyond
// the buffer, the candidate is moved to the front and more bytes are requested.
Step SyncedFrameParser::search(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  const size_t h = headerBytes();
  size_t i = 0;
  for (; i + h <= size; ++i) {
    if (data[i] != 0xFF) continue;
    std::optional<Frame> frame = readHeader(data + i);
    if (!frame || (locked_ && !sameStream(data + i, lockedHeader_.data()))) continue;
    uint64_t next = i + uint64_t{frame->bytes};
    bool confirmed = false;
    if (next + h <= size) {
      std::optional<Frame> following = readHeader(data + next);
      confirmed = following && sameStream(data + i, data + next);
      if (!confirmed) continue;
    } else if (atEnd) {
      if (next != size) continue;  // the last frame must end with the file
      confirmed = true;
    } else {
      // The confirming header has not arrived: keep this candidate at the front.
      return i > 0 ? Step::consumed(i) : Step::needMore(next + h);
    }
    synced_ = true;
    if (!locked_) {
      if (OSStatus s = lockStream(data + i, offset + i)) return Step::failed(s);
      // The 16 bytes of lockedHeader_ limit what headerBytes may return.
      std::memcpy(lockedHeader_.data(), data + i, h);
      locked_ = true;
    }
    // The frame itself stays unconsumed, so that follow starts on it.
    return Step::consumed(i);
  }
  if (atEnd) return Step::done();
  if (i == 0) return Step::needMore(h);
  // The last h - 1 bytes are kept because a header may begin in them: with h = 4 and 100 bytes, 97
  // are consumed.
  return Step::consumed(i);
}

Step SyncedFrameParser::follow(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  const size_t h = headerBytes();
  size_t pos = 0;
  while (true) {
    if (size - pos < std::max<size_t>(h, 1)) break;
    std::optional<uint64_t> tag = tagAt(data + pos, size - pos, atEnd);
    if (!tag) break;  // undecided: wait for more bytes
    if (*tag > 0) {
      flush(data, offset);
      // The skip counts from the front of the buffer, so it includes the frames just flushed.
      return Step::skip(pos + *tag);
    }
    std::optional<Frame> frame = readHeader(data + pos);
    if (!frame || !sameStream(data + pos, lockedHeader_.data())) {
      flush(data, offset);
      synced_ = false;  // search again from here
      return Step::consumed(pos);
    }
    frameFollowed(data + pos);
    if (pos + frame->bytes > size) {
      // Whole frames are handed over first; the partial one then leads the next step.
      if (pos > 0) break;
      std::optional<uint64_t> left = bytesAfter(offset);
      if (atEnd || (left && *left < frame->bytes)) return Step::done();  // a truncated last frame is not audio
      // The first frame must arrive whole even in a scan, since isMetadataFrame looks into it.
      if (scanning() && firstFrameSeen_ && frame->headerBytes == 0) {
        // A scan needs only where the frame lies, not its bytes.
        announceReady();
        AudioStreamPacketDescription d{0, 0, frame->bytes};
        events().packetsFound(offset, nullptr, frame->bytes, 1, &d);
        return Step::skip(frame->bytes);
      }
      return Step::needMore(frame->bytes);
    }
    if (!firstFrameSeen_) {
      firstFrameSeen_ = true;
      bool metadata = isMetadataFrame(data + pos, *frame);
      announceReady();
      if (metadata) {
        flush(data, offset);
        return Step::skip(pos + frame->bytes);
      }
    }
    if (frame->headerBytes > 0) {
      // The packet is the frame without its header: one packet a call.
      flush(data, offset);
      // A 200-byte frame with a 7-byte header gives a 193-byte packet. headerBytes must not exceed
      // bytes, or this wraps.
      uint32_t payload = frame->bytes - frame->headerBytes;
      AudioStreamPacketDescription d{0, 0, payload};
      if (payload > 0)
        events().packetsFound(offset + pos + frame->headerBytes, data + pos + frame->headerBytes, payload, 1, &d);
      pos += frame->bytes;
      return Step::consumed(pos);
    }
    // Start offsets are relative to the batch: frames of 417 and 418 bytes get 0 and 417.
    batch_.push_back({static_cast<SInt64>(batchBytes_), 0, frame->bytes});
    batchBytes_ += frame->bytes;
    pos += frame->bytes;
    if (batch_.size() >= kMaxBatchPackets) break;
  }
  flush(data, offset);
  if (pos > 0) return Step::consumed(pos);
  if (atEnd) return Step::done();
  // Asks for more than is here, or the same step would repeat: with h = 4, 6 bytes ask for 7 and 2
  // bytes ask for 4.
  return Step::needMore(size + 1 > h ? size + 1 : h);
}

Step SyncedFrameParser::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  return synced_ ? follow(data, size, offset, atEnd) : search(data, size, offset, atEnd);
}

}  // namespace layer::audio

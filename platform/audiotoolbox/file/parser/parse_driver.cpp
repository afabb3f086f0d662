#include "platform/audiotoolbox/file/parser/parse_driver.h"

#include <algorithm>

namespace layer::audio {

namespace {
// A parser that keeps answering "consumed 0" is stuck; more than this many in a
// row is reported as bad data rather than looping for ever.
constexpr int kMaxIdleSteps = 64;
// Bytes moved into the held buffer at least, when some are moved at all.
constexpr uint64_t kTopUpBytes = 4096;
}  // namespace

void ParseDriver::dropHeld(size_t n) {
  heldStart_ += n;
  if (heldStart_ == held_.size()) {
    held_.clear();
    heldStart_ = 0;
  } else if (heldStart_ > (1u << 16) && heldStart_ * 2 > held_.size()) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldStart_));
    heldStart_ = 0;
  }
}

size_t ParseDriver::apply(const Step& step, size_t size, bool& stop) {
  stop = false;
  switch (step.kind) {
    case Step::Kind::Consumed: {
      size_t used = static_cast<size_t>(std::min<uint64_t>(step.count, size));
      idleSteps_ = used == 0 ? idleSteps_ + 1 : 0;
      if (idleSteps_ > kMaxIdleSteps) {
        failed_ = kAudioFileStreamError_InvalidFile;
        stop = true;
      }
      offset_ += used;
      return used;
    }
    case Step::Kind::Skip: {
      idleSteps_ = 0;
      size_t used = static_cast<size_t>(std::min<uint64_t>(step.count, size));
      skip_ = step.count - used;
      offset_ += used;
      return used;
    }
    case Step::Kind::NeedMore:
      if (step.count <= size) {  // a parser that asks for what it has is stuck
        failed_ = kAudioFileStreamError_InvalidFile;
      }
      need_ = step.count;
      stop = true;
      return 0;
    case Step::Kind::Done:
      done_ = true;
      stop = true;
      return 0;
    case Step::Kind::Failed:
      failed_ = step.status != noErr ? step.status : kAudioFileStreamError_InvalidFile;
      stop = true;
      return 0;
  }
  return 0;
}

OSStatus ParseDriver::push(const uint8_t* data, size_t size) {
  while (size > 0 && failed_ == noErr && !done_) {
    if (skip_ > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, size));
      skip_ -= n;
      offset_ += n;
      data += n;
      size -= n;
      continue;
    }
    if (held() == 0) {
      // Work straight on the caller's bytes; keep only what the parser could not use yet.
      bool stop = false;
      size_t used = apply(parser_.step(data, size, offset_, false), size, stop);
      data += used;
      size -= used;
      if (stop && failed_ == noErr && !done_) {
        held_.assign(data, data + size);
        heldStart_ = 0;
        return noErr;
      }
      continue;
    }
    // Top the held bytes up to what the parser asked for (and a little more, so
    // that a parser which uses only part of them does not go on byte by byte),
    // then let it look.
    uint64_t missing = need_ > held() ? need_ - held() : 0;
    size_t take = static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(missing, kTopUpBytes), size));
    held_.insert(held_.end(), data, data + take);
    data += take;
    size -= take;
    if (held() < need_) return noErr;
    while (held() > 0 && skip_ == 0 && failed_ == noErr && !done_) {
      bool stop = false;
      size_t used = apply(parser_.step(held_.data() + heldStart_, held(), offset_, false), held(), stop);
      dropHeld(used);
      if (stop) break;
    }
    if (done_) {
      held_.clear();
      heldStart_ = 0;
    }
  }
  return failed_;
}

OSStatus ParseDriver::finish() {
  if (failed_ != noErr || done_) return failed_;
  // A skip past the end (a size that claimed more than there was) ends here.
  offset_ += skip_;
  skip_ = 0;
  // The parser's last look: what is held back (possibly nothing), marked as the end.
  static const uint8_t kNothing = 0;
  while (failed_ == noErr && !done_) {
    size_t size = held();
    const uint8_t* data = size > 0 ? held_.data() + heldStart_ : &kNothing;
    bool stop = false;
    size_t used = apply(parser_.step(data, size, offset_, true), size, stop);
    if (size > 0) dropHeld(used);
    if (stop || skip_ > 0) break;
  }
  held_.clear();
  heldStart_ = 0;
  return failed_;
}

void ParseDriver::discontinuity() {
  held_.clear();
  heldStart_ = 0;
  need_ = 0;
  skip_ = 0;
  parser_.discontinuity();
}

void ParseDriver::skipAhead(uint64_t n) {
  n = std::min(n, skip_);
  skip_ -= n;
  offset_ += n;
}

}  // namespace layer::audio

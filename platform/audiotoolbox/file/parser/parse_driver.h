// Drives a ContainerParser over input that arrives in pieces: keeps the bytes
// a parser asked for but could not have yet, and carries skips across pieces,
// so that a parser sees the same steps however its input is split.
//
//   ParseDriver driver(parser);
//   for (each chunk) if (OSStatus s = driver.push(chunk, n)) return s;
//   driver.finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

class ParseDriver {
 public:
  explicit ParseDriver(ContainerParser& parser) : parser_(parser) {}

  // Feeds the next bytes of the input. Returns the parser's failure, which
  // sticks: later calls return it again.
  OSStatus push(const uint8_t* data, size_t size);
  // The input has ended: the parser gets its last look at what is held back.
  OSStatus finish();
  // Drops what is held back; the next bytes start anew (stream discontinuity).
  void discontinuity();

  // Bytes still to be skipped before the parser wants to see input again. A
  // reader that can seek jumps over them with skipAhead instead of reading.
  uint64_t pendingSkip() const { return skip_; }
  void skipAhead(uint64_t n);
  bool done() const { return done_; }
  uint64_t offset() const { return offset_; }  // input offset of the next byte the parser will see

 private:
  // Applies one step taken on `size` bytes; returns the bytes it used.
  // Sets `stop` when the parser wants to see nothing more of these bytes.
  size_t apply(const Step& step, size_t size, bool& stop);
  size_t held() const { return held_.size() - heldStart_; }
  void dropHeld(size_t n);

  ContainerParser& parser_;
  std::vector<uint8_t> held_;  // bytes the parser asked for but could not have yet
  size_t heldStart_ = 0;
  uint64_t need_ = 0;  // bytes the parser needs held before its next step
  uint64_t skip_ = 0;
  uint64_t offset_ = 0;
  int idleSteps_ = 0;  // steps in a row that consumed nothing
  bool done_ = false;
  OSStatus failed_ = noErr;
};

}  // namespace layer::audio

// Reads big-endian bit fields (MPEG-4 configs, FLAC headers) from bytes it
// does not own. Reading past the end yields zero bits and sets overrun().
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer::audio {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t read(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      size_t byte = position_ >> 3;
      uint32_t bit = 0;
      if (byte < size_) {
        bit = (data_[byte] >> (7 - (position_ & 7))) & 1;
      } else {
        overrun_ = true;
      }
      value = (value << 1) | bit;
      ++position_;
    }
    return value;
  }
  bool overrun() const { return overrun_; }
  size_t bitPosition() const { return position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace layer::audio

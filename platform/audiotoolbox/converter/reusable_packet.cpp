#include "platform/audiotoolbox/converter/reusable_packet.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/defs.h>
}

namespace audiotoolbox::converter {

const AVPacket* ReusablePacket::fill(const uint8_t* data, size_t size) {
  constexpr size_t kMostBytes = INT_MAX;
  if (!packet_ || size == 0 || size > kMostBytes - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
  const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
  // Reused only while nobody else holds it: a decoder that still has the last
  // packet keeps that buffer, and this object moves on to a new one.
  if (!buffer_ || !av_buffer_is_writable(buffer_.get()) || buffer_->size < needed) {
    size_t capacity = needed;
    if (buffer_) {
      // A stream whose packets grow doubles the room rather than reallocating
      // for each larger packet.
      const size_t kept = buffer_->size < needed ? std::min(2 * buffer_->size, kMostBytes) : buffer_->size;
      capacity = std::max(capacity, kept);
    }
    buffer_.reset(av_buffer_alloc(capacity));
    if (!buffer_) return nullptr;
  }
  std::memcpy(buffer_->data, data, size);
  std::memset(buffer_->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->buf = buffer_.get();
  packet_->data = buffer_->data;
  packet_->size = static_cast<int>(size);
  return packet_.get();
}

}  // namespace audiotoolbox::converter

// ReusablePacket: hands compressed packets to a libavcodec decoder through one
// reference-counted, padded buffer that is reused for every packet, instead of
// a fresh allocation per packet.
//
// The caller's bytes are copied into the buffer: the decoder wants
// AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after each packet, which a batch
// of packets laid end to end does not have, and it may keep a packet beyond
// the life of the caller's batch. The decoder's own reference to the buffer
// keeps a packet alive for as long as it needs it; while it holds one, the
// next packet gets a new buffer, which is then the one reused.
//
//   ReusablePacket packet;
//   const AVPacket* p = packet.fill(bytes, size);
//   if (p == nullptr) return outOfMemory;
//   avcodec_send_packet(decoder, p);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

namespace audiotoolbox::converter {

class ReusablePacket {
 public:
  ReusablePacket() = default;
  ReusablePacket(const ReusablePacket&) = delete;
  ReusablePacket& operator=(const ReusablePacket&) = delete;

  // A packet of `size` bytes copied from `data` (size > 0), valid until the
  // next fill; null when no buffer could be had. The packet's buffer is this
  // object's own reference: the decoder takes its own when it is sent.
  const AVPacket* fill(const uint8_t* data, size_t size);

 private:
  struct BufferUnref {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
  };
  // The packet lends buffer_ without a reference of its own, so it lets go of
  // it before it is freed.
  struct LendingPacketFree {
    void operator()(AVPacket* packet) const {
      packet->buf = nullptr;
      av_packet_free(&packet);
    }
  };

  std::unique_ptr<AVBufferRef, BufferUnref> buffer_;
  std::unique_ptr<AVPacket, LendingPacketFree> packet_{av_packet_alloc()};
};

}  // namespace audiotoolbox::converter

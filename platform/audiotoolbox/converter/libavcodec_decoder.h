// LibavcodecDecoder: a PacketDecoder over one libavcodec audio decoder, with
// its frames' buffers from our pool and one reusable packet buffer, so a
// stream decodes without an allocation per packet.
//
//   std::unique_ptr<PacketDecoder> decoder;
//   OSStatus status = LibavcodecDecoder::open(AV_CODEC_ID_FLAC, source, streamInfo, decoder);
#pragma once

#include <memory>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/audiotoolbox/converter/frame_buffer_pool.h"
#include "platform/audiotoolbox/converter/packet_decoder.h"
#include "platform/audiotoolbox/converter/reusable_packet.h"
#include "platform/audiotoolbox/audio_converter.h"

namespace audiotoolbox::converter {

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

class LibavcodecDecoder final : public PacketDecoder {
 public:
  // Opens `codec` for `source` (rate, channels, and for headerless formats the
  // sample layout) with the codec configuration `extradata`.
  static OSStatus open(AVCodecID codec, const AudioStreamBasicDescription& source, std::span<const uint8_t> extradata,
                       std::unique_ptr<PacketDecoder>& decoder);

  Result send(const uint8_t* data, size_t size) override;
  void sendEnd() override;
  Result receive(DecodedFrame& frame) override;
  void flush() override;

 private:
  LibavcodecDecoder() = default;

  // Outlives the decoder, which takes its frames' buffers from it (members go in reverse order).
  FrameBufferPool framePool_;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> context_;
  // One frame and one packet buffer serve the whole stream.
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  ReusablePacket packet_;
};

}  // namespace audiotoolbox::converter

// PacketDecoder: what the converter needs of a decoder. Compressed packets go
// in one at a time, decoded frames come out, in libavcodec's send/receive
// rhythm: receive until it asks for input, then send the next packet.
//
//   std::unique_ptr<PacketDecoder> decoder = ...;
//   DecodedFrame frame;
//   switch (decoder->receive(frame)) { case PacketDecoder::Result::kNeedsInput: decoder->send(data, size); ... }
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace audiotoolbox::converter {

// A decoded frame as the decoder holds it, valid until the next receive,
// flush or destruction of the decoder that gave it.
struct DecodedFrame {
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  const uint8_t* const* planes = nullptr;  // one plane per channel for planar formats, else one
  int channels = 0;
  int frames = 0;      // sample frames
  int sampleRate = 0;  // Hz
  // The channel order; null means the default order for `channels`.
  const AVChannelLayout* layout = nullptr;
};

class PacketDecoder {
 public:
  enum class Result {
    kOk,          // send: packet taken; receive: `frame` holds the next frame
    kNeedsInput,  // receive: every frame of the packets sent so far has been given
    kEnded,       // receive: drained after sendEnd, nothing more comes
    kDamaged,     // the packet or the frame could not be decoded; decoding goes on
    kFailed,      // out of memory or a broken decoder: decoding cannot go on
  };

  virtual ~PacketDecoder() = default;

  // Takes one whole packet; the decoder keeps its own copy of what it needs.
  virtual Result send(const uint8_t* data, size_t size) = 0;
  // No more packets: receive gives what is held, then kEnded.
  virtual void sendEnd() = 0;
  virtual Result receive(DecodedFrame& frame) = 0;
  // Drops every packet, frame and piece of decoder state it holds, as if
  // freshly opened.
  virtual void flush() = 0;
};

}  // namespace audiotoolbox::converter

// Mpg123Decoder: a PacketDecoder for MPEG audio Layers I, II and III over
// libmpg123's feeder interface.
//
// It gives what libavcodec's decoder gives for the same packets: one decoded
// frame per MPEG frame, from the first one on, nothing trimmed (no gapless
// removal of encoder delay and padding; a Xing, Info or VBRI frame decodes as
// the silent frame it is). libmpg123 is fed exactly the frames each packet
// holds, found by their headers, so a bad packet never costs the next ones
// their frame boundaries: a packet that does not start with a frame header is
// refused as damaged, a cut frame is completed with zeros (libavcodec decodes
// a cut frame too), and bytes after the last frame that are no frame are
// dropped. Free-format frames (no bitrate in the header) are refused.
//
// Layer III is written as 16-bit samples where the converter's packer writes
// 16-bit samples of the same rate and channel count unchanged, and as 32-bit
// float otherwise (wider or narrower targets, resampling, channel changes), as
// libavcodec's float decoder feeds those paths. Layers I and II are always
// written as 16-bit samples: libavcodec's decoders for them work in 16 bits,
// and every target gets the same samples from either decoder.
//
//   std::unique_ptr<PacketDecoder> decoder;
//   if (Mpg123Decoder::open(target, Mpg123Decoder::Samples::kFloatWhereConverted, decoder) != noErr) ...
#pragma once

#include <memory>
#include <vector>

#include <mpg123.h>

#include "platform/audiotoolbox/converter/format_mapping.h"
#include "platform/audiotoolbox/converter/packet_decoder.h"
#include "platform/audiotoolbox/audio_converter.h"

namespace audiotoolbox::converter {

struct Mpg123HandleDeleter {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

class Mpg123Decoder final : public PacketDecoder {
 public:
  enum class Samples {
    kFloatWhereConverted,  // 16 bits only where they are packed unchanged
    kAlways16Bits,
  };
  static OSStatus open(const PcmTarget& target, Samples samples, std::unique_ptr<PacketDecoder>& decoder);

  Result send(const uint8_t* data, size_t size) override;
  void sendEnd() override { ended_ = true; }
  Result receive(DecodedFrame& frame) override;
  void flush() override;

 private:
  Mpg123Decoder() = default;
  // Takes the stream's new rate, channel count and sample encoding.
  bool readFormat();

  std::unique_ptr<mpg123_handle, Mpg123HandleDeleter> handle_;
  std::vector<uint8_t> truncated_;  // a cut frame completed with zeros
  bool ended_ = false;
  bool broken_ = false;  // reopening the feed failed: nothing more decodes
  AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
  int channels_ = 0;
  int sampleRate_ = 0;  // Hz
  const uint8_t* plane_[1] = {nullptr};
};

}  // namespace audiotoolbox::converter

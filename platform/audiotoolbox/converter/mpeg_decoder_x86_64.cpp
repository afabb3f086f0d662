#include "platform/audiotoolbox/converter/mpeg_decoder.h"
#include "platform/audiotoolbox/converter/mpg123_decoder.h"

namespace audiotoolbox::converter {

MpegDecoder internal::preferredMpegDecoder(AVCodecID codec) {
  return codec == AV_CODEC_ID_MP2 ? MpegDecoder::kLibmpg123 : MpegDecoder::kLibavcodec;
}

bool hasMpg123Decoder() { return true; }

OSStatus openMpg123Decoder(AVCodecID codec, const PcmTarget& target, std::unique_ptr<PacketDecoder>& decoder) {
  // libavcodec's Layer III decoder is its float one, its Layer I and II
  // decoders work in 16 bits: libmpg123 follows each.
  const Mpg123Decoder::Samples samples =
      codec == AV_CODEC_ID_MP3 ? Mpg123Decoder::Samples::kFloatWhereConverted : Mpg123Decoder::Samples::kAlways16Bits;
  return Mpg123Decoder::open(target, samples, decoder);
}

}  // namespace audiotoolbox::converter

#include "platform/audiotoolbox/converter/mpeg_decoder.h"

#include <cstdlib>
#include <cstring>

namespace audiotoolbox::converter {

bool isChosenMpegCodec(AVCodecID codec) { return codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3; }

MpegDecoder mpegDecoderInUse() {
  static const MpegDecoder choice = [] {
    const char* setting = std::getenv(kMpegDecoderVariable);
    if (setting != nullptr && std::strcmp(setting, "libavcodec") == 0) return MpegDecoder::kLibavcodec;
    if (setting != nullptr && std::strcmp(setting, "libmpg123") == 0 && hasMpg123Decoder()) {
      return MpegDecoder::kLibmpg123;
    }
    return internal::preferredMpegDecoder();
  }();
  return choice;
}

}  // namespace audiotoolbox::converter

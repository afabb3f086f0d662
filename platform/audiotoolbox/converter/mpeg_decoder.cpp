/*
 * Combines the process-wide environment override with the build's preference to pick a decoder.
 */
#include "platform/audiotoolbox/converter/mpeg_decoder.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace audiotoolbox::converter {

bool isChosenMpegCodec(AVCodecID codec) { return codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3; }

MpegDecoder mpegDecoderFor(AVCodecID codec) {
  // Initialized once, even with concurrent first callers; later changes to the variable have no
  // effect.
  static const std::optional<MpegDecoder> override = []() -> std::optional<MpegDecoder> {
    const char* setting = std::getenv(kMpegDecoderVariable);
    if (setting != nullptr && std::strcmp(setting, "libavcodec") == 0) return MpegDecoder::kLibavcodec;
    // Without libmpg123 this request falls through to nullopt, so the build's preference applies.
    if (setting != nullptr && std::strcmp(setting, "libmpg123") == 0 && hasMpg123Decoder()) {
      return MpegDecoder::kLibmpg123;
    }
    return std::nullopt;
  }();
  return override.value_or(internal::preferredMpegDecoder(codec));
}

}  // namespace audiotoolbox::converter

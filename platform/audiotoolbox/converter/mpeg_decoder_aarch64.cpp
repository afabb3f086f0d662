/*
 * Answers for a build without libmpg123: libavcodec is preferred whatever the codec, and opening
 * the other decoder fails.
 */
#include "platform/audiotoolbox/converter/mpeg_decoder.h"

namespace audiotoolbox::converter {

MpegDecoder internal::preferredMpegDecoder(AVCodecID) { return MpegDecoder::kLibavcodec; }

bool hasMpg123Decoder() { return false; }

// Leaves the caller's pointer untouched.
OSStatus openMpg123Decoder(AVCodecID, const PcmTarget&, std::unique_ptr<PacketDecoder>&) {
  return kAudioConverterErr_FormatNotSupported;
}

}  // namespace audiotoolbox::converter

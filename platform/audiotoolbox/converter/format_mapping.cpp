/*
 * Checks stream descriptions before any conversion work starts and turns them into terms the later
 * stages use. On the source side the rate and channel count are bounded first, then the format id
 * leads either straight to a libavcodec codec or, for PCM and the companding laws, through a check
 * of the sample layout. On the target side a description is accepted only as packed, interleaved,
 * signed integer PCM and is copied into a PcmTarget. A refusal is an empty optional, and nothing
 * here allocates or keeps state.
 */
#include "platform/audiotoolbox/converter/format_mapping.h"

namespace audiotoolbox::converter {
namespace {

constexpr int kMaxTargetChannels = 8;
constexpr int kMinTargetSampleRate = 8000;
constexpr int kMaxTargetSampleRate = 384000;
// Far beyond any real stream; keeps a hostile description from reaching the
// decoders with absurd parameters.
constexpr UInt32 kMaxSourceChannels = 64;
// Descriptions within these bounds also fit the casts to int that LibavcodecDecoder::open makes.
constexpr double kMaxSourceSampleRate = 1536000;

// Float is tested before signed integer, so a description with both flags set reads as float; with
// neither flag the samples are unsigned.
std::optional<AVCodecID> linearPcmDecoder(const AudioStreamBasicDescription& source) {
  const UInt32 flags = source.mFormatFlags;
  const UInt32 bits = source.mBitsPerChannel;
  const UInt32 channels = source.mChannelsPerFrame;
  if (channels == 0 || (flags & kAudioFormatFlagIsNonInterleaved) != 0) return std::nullopt;
  // Samples must be packed: 24-bit stereo needs 24 / 8 * 2 = 6 bytes per frame, so 24 bits carried
  // in 32-bit words (8 bytes per frame) are refused.
  if (bits == 0 || bits % 8 != 0 || source.mBytesPerFrame != bits / 8 * channels) return std::nullopt;
  if (source.mFramesPerPacket != 1 || source.mBytesPerPacket != source.mBytesPerFrame) return std::nullopt;
  const bool big = (flags & kAudioFormatFlagIsBigEndian) != 0;
  if (flags & kAudioFormatFlagIsFloat) {
    if (bits == 32) return big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
    if (bits == 64) return big ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
    return std::nullopt;
  }
  if (flags & kAudioFormatFlagIsSignedInteger) {
    switch (bits) {
      // A single byte has no byte order, so the big-endian flag is ignored for 8 bits.
      case 8:
        return AV_CODEC_ID_PCM_S8;
      case 16:
        return big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
      case 24:
        return big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
      case 32:
        return big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
      default:
        return std::nullopt;
    }
  }
  switch (bits) {
    case 8:
      return AV_CODEC_ID_PCM_U8;
    case 16:
      return big ? AV_CODEC_ID_PCM_U16BE : AV_CODEC_ID_PCM_U16LE;
    case 24:
      return big ? AV_CODEC_ID_PCM_U24BE : AV_CODEC_ID_PCM_U24LE;
    case 32:
      return big ? AV_CODEC_ID_PCM_U32BE : AV_CODEC_ID_PCM_U32LE;
    default:
      return std::nullopt;
  }
}

// mu-law and A-law: one byte per sample, the description says how many channels.
std::optional<AVCodecID> companded(const AudioStreamBasicDescription& source, AVCodecID codec) {
  const UInt32 channels = source.mChannelsPerFrame;
  if (channels == 0 || source.mBytesPerFrame != channels || source.mBytesPerPacket != channels) return std::nullopt;
  return codec;
}

}  // namespace

std::optional<AVCodecID> decoderForSource(const AudioStreamBasicDescription& source) {
  // Written as !(rate >= 0) so that NaN is refused too. A rate of 0 passes here, because
  // compressed streams may leave it unset.
  if (source.mChannelsPerFrame > kMaxSourceChannels || !(source.mSampleRate >= 0) ||
      source.mSampleRate > kMaxSourceSampleRate) {
    return std::nullopt;
  }
  switch (source.mFormatID) {
    case kAudioFormatLinearPCM: {
      // PCM has no header to supply a rate, and a rate below 1 would become 0 as an int.
      if (!(source.mSampleRate >= 1)) return std::nullopt;
      return linearPcmDecoder(source);
    }
    case kAudioFormatULaw:
      return source.mSampleRate >= 1 ? companded(source, AV_CODEC_ID_PCM_MULAW) : std::nullopt;
    case kAudioFormatALaw:
      return source.mSampleRate >= 1 ? companded(source, AV_CODEC_ID_PCM_ALAW) : std::nullopt;
    case kAudioFormatMPEGLayer1:
      return AV_CODEC_ID_MP1;
    case kAudioFormatMPEGLayer2:
      return AV_CODEC_ID_MP2;
    case kAudioFormatMPEGLayer3:
      return AV_CODEC_ID_MP3;
    case kAudioFormatMPEG4AAC:
    case kAudioFormatMPEG4AAC_HE:
    case kAudioFormatMPEG4AAC_HE_V2:
      return AV_CODEC_ID_AAC;
    case kAudioFormatAppleLossless:
      return AV_CODEC_ID_ALAC;
    case kAudioFormatFLAC:
      return AV_CODEC_ID_FLAC;
    default:
      return std::nullopt;
  }
}

// Relies on the order of libavcodec's ids, where the PCM codecs come first among the audio codecs
// and the ADPCM ones follow.
bool sourceIsHeaderless(AVCodecID codec) {
  return (codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT) || codec == AV_CODEC_ID_PCM_MULAW ||
         codec == AV_CODEC_ID_PCM_ALAW;
}

std::optional<PcmTarget> pcmTargetFromDescription(const AudioStreamBasicDescription& target) {
  if (target.mFormatID != kAudioFormatLinearPCM) return std::nullopt;
  const UInt32 flags = target.mFormatFlags;
  if ((flags & kAudioFormatFlagIsSignedInteger) == 0 ||
      (flags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved)) != 0) {
    return std::nullopt;
  }
  const UInt32 bits = target.mBitsPerChannel;
  const UInt32 channels = target.mChannelsPerFrame;
  if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || channels == 0 || channels > kMaxTargetChannels) {
    return std::nullopt;
  }
  // Same packing rule as for sources: 16-bit stereo must state 4 bytes per frame and per packet.
  if (target.mBytesPerFrame != bits / 8 * channels || target.mBytesPerPacket != target.mBytesPerFrame ||
      target.mFramesPerPacket != 1) {
    return std::nullopt;
  }
  // A rate of 0 asks for the source's own rate.
  const double rate = target.mSampleRate;
  // The range is tested before the cast, so NaN or a huge rate never reaches it. 44100 passes;
  // 44100.5 fails the whole-number test and 7999 the range.
  if (rate != 0 && !(rate >= kMinTargetSampleRate && rate <= kMaxTargetSampleRate && rate == static_cast<int>(rate))) {
    return std::nullopt;
  }
  PcmTarget pcm;
  // The checks above keep these values small enough for int.
  pcm.bitsPerSample = static_cast<int>(bits);
  pcm.bigEndian = (flags & kAudioFormatFlagIsBigEndian) != 0;
  pcm.channels = static_cast<int>(channels);
  pcm.sampleRate = static_cast<int>(rate);
  return pcm;
}

}  // namespace audiotoolbox::converter

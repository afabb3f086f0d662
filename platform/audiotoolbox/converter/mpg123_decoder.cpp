#include "platform/audiotoolbox/converter/mpg123_decoder.h"

#include <algorithm>

#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

namespace audiotoolbox::converter {

namespace {

// Every frame decodes as it comes: no look-ahead for the next header (each
// packet is a whole frame), no gapless trimming (the converter keeps encoder
// delay and padding), the Info frame treated as the audio frame it is, no
// resampling inside libmpg123, and no text on the standard streams.
constexpr long kFlags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_IGNORE_STREAMLENGTH;

// The encoding libmpg123 writes for frames of `rate` Hz and `channels` channels.
int encodingFor(const PcmTarget& target, Mpg123Decoder::Samples samples, long rate, int channels) {
  if (samples == Mpg123Decoder::Samples::kAlways16Bits) return MPG123_ENC_SIGNED_16;
  const bool packedUnchanged =
      target.bitsPerSample == 16 && channels == target.channels && (target.sampleRate == 0 || rate == target.sampleRate);
  return packedUnchanged ? MPG123_ENC_SIGNED_16 : MPG123_ENC_FLOAT_32;
}

}  // namespace

OSStatus Mpg123Decoder::open(const PcmTarget& target, Samples samples, std::unique_ptr<PacketDecoder>& decoder) {
  std::unique_ptr<Mpg123Decoder> made(new Mpg123Decoder());
  int error = MPG123_OK;
  made->handle_.reset(mpg123_new(nullptr, &error));
  mpg123_handle* handle = made->handle_.get();
  if (handle == nullptr) return kAudioConverterErr_UnspecifiedError;
  if (mpg123_param(handle, MPG123_FLAGS, kFlags, 0) != MPG123_OK || mpg123_format_none(handle) != MPG123_OK) {
    return kAudioConverterErr_UnspecifiedError;
  }
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    for (const int channels : {1, 2}) {
      if (mpg123_format(handle, rates[i], channels == 1 ? MPG123_MONO : MPG123_STEREO,
                        encodingFor(target, samples, rates[i], channels)) != MPG123_OK) {
        return kAudioConverterErr_UnspecifiedError;
      }
    }
  }
  if (mpg123_open_feed(handle) != MPG123_OK) return kAudioConverterErr_UnspecifiedError;
  decoder = std::move(made);
  return noErr;
}

PacketDecoder::Result Mpg123Decoder::send(const uint8_t* data, size_t size) {
  if (broken_) return Result::kFailed;
  // Every frame in the packet is decoded, as libavcodec decodes them; what
  // follows the last whole or cut frame is not audio and is dropped.
  size_t offset = 0;
  while (size - offset >= layer::audio::kMpegHeaderBytes) {
    const std::optional<layer::audio::MpegAudioHeader> header = layer::audio::parseMpegAudioHeader(data + offset);
    if (!header) break;
    const unsigned char* frame = data + offset;
    if (header->frameBytes > size - offset) {
      // A cut frame is decoded with zeros for its missing bytes, as libavcodec
      // decodes one.
      truncated_.assign(header->frameBytes, 0);
      std::copy(data + offset, data + size, truncated_.begin());
      frame = truncated_.data();
    }
    const int fed = mpg123_feed(handle_.get(), frame, header->frameBytes);
    if (fed != MPG123_OK) return fed == MPG123_OUT_OF_MEM ? Result::kFailed : Result::kDamaged;
    offset += std::min<size_t>(header->frameBytes, size - offset);
  }
  return offset > 0 ? Result::kOk : Result::kDamaged;
}

bool Mpg123Decoder::readFormat() {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle_.get(), &rate, &channels, &encoding) != MPG123_OK) return false;
  if (rate <= 0 || channels < 1 || channels > 2) return false;
  if (encoding == MPG123_ENC_SIGNED_16) {
    format_ = AV_SAMPLE_FMT_S16;
  } else if (encoding == MPG123_ENC_FLOAT_32) {
    format_ = AV_SAMPLE_FMT_FLT;
  } else {
    return false;
  }
  sampleRate_ = static_cast<int>(rate);
  channels_ = channels;
  return true;
}

PacketDecoder::Result Mpg123Decoder::receive(DecodedFrame& frame) {
  if (broken_) return Result::kFailed;
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(handle_.get(), &number, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT) {
      if (!readFormat()) {
        format_ = AV_SAMPLE_FMT_NONE;
        return Result::kDamaged;
      }
      continue;
    }
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) return ended_ ? Result::kEnded : Result::kNeedsInput;
    if (result == MPG123_OUT_OF_MEM) return Result::kFailed;
    if (result != MPG123_OK) return Result::kDamaged;
    const size_t bytesPerFrame = static_cast<size_t>(av_get_bytes_per_sample(format_)) * channels_;
    if (format_ == AV_SAMPLE_FMT_NONE || audio == nullptr || bytes < bytesPerFrame) continue;
    plane_[0] = audio;
    frame.format = format_;
    frame.planes = plane_;
    frame.channels = channels_;
    frame.frames = static_cast<int>(bytes / bytesPerFrame);
    frame.sampleRate = sampleRate_;
    frame.layout = nullptr;
    return Result::kOk;
  }
}

void Mpg123Decoder::flush() {
  // Reopening the feed drops the buffered input, the bit reservoir and the
  // filter bank's history: the next packet starts a fresh stream.
  // libmpg123 keeps its output format across the reopening and announces a
  // new one only when the stream's differs, so format_ stays as it is.
  ended_ = false;
  broken_ = mpg123_open_feed(handle_.get()) != MPG123_OK;
}

}  // namespace audiotoolbox::converter

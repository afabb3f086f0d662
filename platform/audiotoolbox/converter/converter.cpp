#include "platform/audiotoolbox/converter/converter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/audiotoolbox/converter/libavcodec_decoder.h"
#include "platform/audiotoolbox/converter/magic_cookie.h"
#include "platform/audiotoolbox/converter/pcm_packer.h"

using namespace audiotoolbox::converter;

namespace {

// A damaged packet makes the decoder report an error and yield nothing for it,
// as libavcodec's own tools go on past it. A long unbroken run of them means
// the stream is not what its description says, which is reported.
constexpr int kMaxConsecutiveDecodeErrors = 64;

// The precision (in bits) of the SoX resampler: its default suits 16-bit
// targets; wider targets get its very-high-quality setting.
constexpr double kResamplerPrecisionWide = 28;

void silenceLibraryLogging() {
  // The libraries live inside a Java program that expects no text on its
  // standard streams; every failure reaches the caller as a status.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool isConstantPacketSize(const AudioStreamBasicDescription& source) { return source.mBytesPerPacket > 0; }

// Whether libswresample, left to itself, works in 16-bit integers: when
// neither side has wider samples.
bool resamplesIn16Bits(AVSampleFormat in, AVSampleFormat out) {
  return av_get_bytes_per_sample(in) <= 2 && av_get_bytes_per_sample(out) <= 2;
}

}  // namespace

OpaqueAudioConverter::OpaqueAudioConverter(const AudioStreamBasicDescription& source,
                                           const AudioStreamBasicDescription& target, AVCodecID codec, PcmTarget pcm,
                                           MpegDecoder mpegDecoder)
    : source_(source), target_(target), codec_(codec), pcm_(pcm), mpegDecoder_(mpegDecoder) {}

OSStatus OpaqueAudioConverter::create(const AudioStreamBasicDescription& source,
                                      const AudioStreamBasicDescription& target,
                                      std::unique_ptr<OpaqueAudioConverter>& converter) {
  return create(source, target, mpegDecoderFor(decoderForSource(source).value_or(AV_CODEC_ID_NONE)), converter);
}

OSStatus OpaqueAudioConverter::create(const AudioStreamBasicDescription& source,
                                      const AudioStreamBasicDescription& target, MpegDecoder mpegDecoder,
                                      std::unique_ptr<OpaqueAudioConverter>& converter) {
  const std::optional<AVCodecID> codec = decoderForSource(source);
  const std::optional<PcmTarget> pcm = pcmTargetFromDescription(target);
  if (!codec || !pcm || avcodec_find_decoder(*codec) == nullptr) return kAudioConverterErr_FormatNotSupported;
  if (mpegDecoder == MpegDecoder::kLibmpg123 && isChosenMpegCodec(*codec) && !hasMpg123Decoder()) {
    return kAudioConverterErr_FormatNotSupported;
  }
  silenceLibraryLogging();
  std::unique_ptr<OpaqueAudioConverter> made(new OpaqueAudioConverter(source, target, *codec, *pcm, mpegDecoder));
  // Formats that carry everything in their packets or the description are
  // opened now; the others wait for their cookie or the first fill.
  if (sourceIsHeaderless(*codec)) {
    if (const OSStatus status = made->openDecoder(); status != noErr) return status;
  }
  converter = std::move(made);
  return noErr;
}

OSStatus OpaqueAudioConverter::openDecoder() {
  decoder_.reset();
  frameValid_ = false;
  if (isChosenMpegCodec(codec_) && mpegDecoder_ == MpegDecoder::kLibmpg123) {
    return openMpg123Decoder(codec_, pcm_, decoder_);
  }
  return LibavcodecDecoder::open(codec_, source_, extradata_, decoder_);
}

OSStatus OpaqueAudioConverter::setMagicCookie(const void* cookie, UInt32 size) {
  if (cookie == nullptr && size > 0) return kConverterParamError;
  std::vector<uint8_t> extradata;
  if (size > 0 && !extradataFromCookie(source_.mFormatID, {static_cast<const uint8_t*>(cookie), size}, extradata)) {
    return kAudioConverterErr_UnspecifiedError;
  }
  reset();
  extradata_ = std::move(extradata);
  return openDecoder();
}

OSStatus OpaqueAudioConverter::getProperty(AudioConverterPropertyID property, UInt32* ioSize, void* out) const {
  if (ioSize == nullptr || out == nullptr) return kConverterParamError;
  auto give = [&](const void* value, UInt32 size) -> OSStatus {
    if (*ioSize < size) return kAudioConverterErr_BadPropertySizeError;
    std::memcpy(out, value, size);
    *ioSize = size;
    return noErr;
  };
  switch (property) {
    case kAudioConverterCurrentInputStreamDescription:
      return give(&source_, sizeof source_);
    case kAudioConverterCurrentOutputStreamDescription:
      return give(&target_, sizeof target_);
    case kAudioConverterPropertyMaximumOutputPacketSize: {
      const UInt32 bytes = static_cast<UInt32>(pcm_.bytesPerFrame());
      return give(&bytes, sizeof bytes);
    }
    default:
      return kAudioConverterErr_PropertyNotSupported;
  }
}

void OpaqueAudioConverter::reset() {
  if (decoder_) decoder_->flush();
  frameValid_ = false;
  frameOffset_ = 0;
  batchData_ = nullptr;
  batchBytes_ = batchPackets_ = batchNext_ = 0;
  batchDescriptions_ = nullptr;
  inputEnded_ = false;
  decoderDrained_ = false;
  drainSent_ = false;
  resampler_.reset();
  resamplerFlushed_ = false;
  pending_.clear();
  pendingOffset_ = 0;
}

OSStatus OpaqueAudioConverter::pullInput(AudioConverterComplexInputDataProc proc, void* userData) {
  batchData_ = nullptr;
  batchBytes_ = batchPackets_ = batchNext_ = 0;
  batchDescriptions_ = nullptr;
  AudioBufferList list{};
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = source_.mChannelsPerFrame;
  UInt32 packets = 1;
  AudioStreamPacketDescription* descriptions = nullptr;
  if (const OSStatus status = proc(this, &packets, &list, &descriptions, userData); status != noErr) return status;
  if (packets == 0) {
    inputEnded_ = true;
    return noErr;
  }
  if (list.mNumberBuffers < 1 || list.mBuffers[0].mData == nullptr) return kAudioConverterErr_InvalidInputSize;
  if (!isConstantPacketSize(source_) && descriptions == nullptr) {
    return kAudioConverterErr_RequiresPacketDescriptionsError;
  }
  batchData_ = static_cast<const uint8_t*>(list.mBuffers[0].mData);
  batchBytes_ = list.mBuffers[0].mDataByteSize;
  batchPackets_ = packets;
  batchDescriptions_ = descriptions;
  return noErr;
}

bool OpaqueAudioConverter::sendNextPacket(OSStatus& status) {
  if (batchNext_ >= batchPackets_) return false;
  const uint8_t* data;
  UInt32 size;
  if (isConstantPacketSize(source_)) {
    // Constant-size packets (PCM, the companding laws) go to the decoder as one block.
    const UInt32 bytesPerPacket = source_.mBytesPerPacket;
    const UInt32 whole = std::min(batchPackets_, batchBytes_ / bytesPerPacket);
    const UInt32 packets = whole > batchNext_ ? whole - batchNext_ : 0;
    data = batchData_ + static_cast<size_t>(batchNext_) * bytesPerPacket;
    size = packets * bytesPerPacket;
    batchNext_ = batchPackets_;
  } else {
    const AudioStreamPacketDescription& description = batchDescriptions_[batchNext_++];
    if (description.mStartOffset < 0 || static_cast<UInt64>(description.mStartOffset) > batchBytes_ ||
        description.mDataByteSize > batchBytes_ - static_cast<UInt64>(description.mStartOffset)) {
      status = kAudioConverterErr_InvalidInputSize;
      return false;
    }
    data = batchData_ + description.mStartOffset;
    size = description.mDataByteSize;
  }
  // An empty packet would tell the decoder that the input has ended.
  if (size == 0) return true;
  const PacketDecoder::Result result = decoder_->send(data, size);
  if (result == PacketDecoder::Result::kFailed ||
      (result == PacketDecoder::Result::kDamaged && ++consecutiveErrors_ > kMaxConsecutiveDecodeErrors)) {
    status = kAudioConverterErr_UnspecifiedError;
    return false;
  }
  return true;
}

OpaqueAudioConverter::Next OpaqueAudioConverter::decodeNextFrame(AudioConverterComplexInputDataProc proc,
                                                                 void* userData, OSStatus& status) {
  for (;;) {
    const PacketDecoder::Result received = decoder_->receive(frame_);
    if (received == PacketDecoder::Result::kOk) {
      consecutiveErrors_ = 0;
      frameValid_ = true;
      frameOffset_ = 0;
      return Next::kFrame;
    }
    if (received == PacketDecoder::Result::kEnded) {
      decoderDrained_ = true;
      return Next::kEnd;
    }
    if (received != PacketDecoder::Result::kNeedsInput) {
      if (received == PacketDecoder::Result::kFailed || ++consecutiveErrors_ > kMaxConsecutiveDecodeErrors) {
        status = kAudioConverterErr_UnspecifiedError;
        return Next::kError;
      }
      continue;
    }
    if (inputEnded_) {
      if (drainSent_) {  // a decoder that neither drains nor ends: treat it as ended
        decoderDrained_ = true;
        return Next::kEnd;
      }
      drainSent_ = true;
      decoder_->sendEnd();
      continue;
    }
    status = noErr;
    if (sendNextPacket(status)) continue;
    if (status != noErr) return Next::kError;
    status = pullInput(proc, userData);
    if (status != noErr) return Next::kError;
  }
}

bool OpaqueAudioConverter::frameNeedsResampler(const DecodedFrame& frame) const {
  return frame.channels != pcm_.channels || (pcm_.sampleRate != 0 && frame.sampleRate != pcm_.sampleRate);
}

bool OpaqueAudioConverter::resamplerWritesTarget() const {
  return !pcm_.bigEndian && (pcm_.bitsPerSample == 16 || pcm_.bitsPerSample == 32);
}

OSStatus OpaqueAudioConverter::configureResampler(const DecodedFrame& frame) {
  const int inChannels = frame.channels;
  if (resampler_ && resamplerInRate_ == frame.sampleRate && resamplerInChannels_ == inChannels &&
      resamplerInFormat_ == frame.format) {
    return noErr;
  }
  resampler_.reset();
  resamplerFlushed_ = false;
  AVChannelLayout inLayout{};
  if (frame.layout == nullptr) {
    av_channel_layout_default(&inLayout, inChannels);
  } else if (av_channel_layout_copy(&inLayout, frame.layout) < 0) {
    return kAudioConverterErr_UnspecifiedError;
  }
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, pcm_.channels);
  const AVSampleFormat outFormat =
      pcm_.bitsPerSample == 16 && resamplerWritesTarget() ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
  const int outRate = pcm_.sampleRate != 0 ? pcm_.sampleRate : frame.sampleRate;
  // A context whose swr_init failed is not safe to initialise again: each
  // engine gets a fresh one.
  auto make = [&](SwrEngine engine) -> std::unique_ptr<SwrContext, ResamplerDeleter> {
    SwrContext* made = nullptr;
    if (swr_alloc_set_opts2(&made, &outLayout, outFormat, outRate, &inLayout, static_cast<AVSampleFormat>(frame.format),
                            frame.sampleRate, 0, nullptr) < 0) {
      return nullptr;
    }
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler(made);
    // Mono to stereo duplicates the channel and stereo to mono averages the
    // two, rather than the -3 dB pan law of the default matrix.
    if (inChannels == 1 && pcm_.channels == 2) {
      const double duplicate[2] = {1.0, 1.0};
      swr_set_matrix(resampler.get(), duplicate, 1);
    } else if (inChannels == 2 && pcm_.channels == 1) {
      const double average[2] = {0.5, 0.5};
      swr_set_matrix(resampler.get(), average, 2);
    }
    av_opt_set_int(resampler.get(), "resampler", engine, 0);
    if (engine == SWR_ENGINE_SOXR && pcm_.bitsPerSample > 16) {
      av_opt_set_double(resampler.get(), "precision", kResamplerPrecisionWide, 0);
    }
    if (engine == SWR_ENGINE_SOXR && outRate != frame.sampleRate &&
        resamplesIn16Bits(static_cast<AVSampleFormat>(frame.format), outFormat)) {
      // In 16-bit integers the SoX engine dithers its output with noise seeded
      // from the clock and its own address, so the same input gives different
      // samples on every run. In float it does not dither (it filters in float
      // either way), and the result is rounded to 16 bits as every other path
      // of this converter rounds.
      av_opt_set_sample_fmt(resampler.get(), "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    }
    if (swr_init(resampler.get()) < 0) return nullptr;
    return resampler;
  };
  // The SoX resampler where the installed build has it, the built-in one otherwise.
  std::unique_ptr<SwrContext, ResamplerDeleter> resampler = make(SWR_ENGINE_SOXR);
  if (!resampler) resampler = make(SWR_ENGINE_SWR);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (!resampler) return kAudioConverterErr_UnspecifiedError;
  resampler_ = std::move(resampler);
  resamplerInRate_ = frame.sampleRate;
  resamplerInChannels_ = inChannels;
  resamplerInFormat_ = static_cast<AVSampleFormat>(frame.format);
  return noErr;
}

OSStatus OpaqueAudioConverter::runResampler(uint8_t* out, int frames, const uint8_t* const* in, int inFrames,
                                            bool flush, int& written) {
  written = 0;
  // The resampler is always given room for everything it can produce: with
  // the SoX engine, a call that has more output than room overruns the
  // output. When the caller's room is smaller, or the target is one the
  // resampler cannot write, it writes to scratch and the rest waits in pending_.
  const int bound = swr_get_out_samples(resampler_.get(), flush ? 0 : inFrames);
  if (bound < 0) return kAudioConverterErr_UnspecifiedError;
  const bool direct = resamplerWritesTarget() && bound <= frames;
  uint8_t* destination = out;
  int capacity = frames;
  if (!direct) {
    capacity = std::max(bound, 1);
    scratch_.resize(static_cast<size_t>(capacity) * pcm_.channels);
    destination = reinterpret_cast<uint8_t*>(scratch_.data());
  }
  const uint8_t** input = flush ? nullptr : const_cast<const uint8_t**>(in);
  const int produced = swr_convert(resampler_.get(), &destination, capacity, input, flush ? 0 : inFrames);
  if (produced < 0) return kAudioConverterErr_UnspecifiedError;
  if (direct) {
    written = produced;
    return noErr;
  }
  // The scratch holds the resampler's own format: the target itself, or
  // 32-bit samples that the packer narrows.
  const uint8_t* planes[1] = {destination};
  const DecodedSamples samples{
      resamplerWritesTarget() ? (pcm_.bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32) : AV_SAMPLE_FMT_S32,
      planes, pcm_.channels};
  written = std::min(frames, produced);
  packSamples(samples, 0, written, pcm_, out);
  const int rest = produced - written;
  if (rest > 0) {
    pending_.resize(static_cast<size_t>(rest) * pcm_.bytesPerFrame());
    pendingOffset_ = 0;
    packSamples(samples, written, rest, pcm_, pending_.data());
  }
  return noErr;
}

int OpaqueAudioConverter::deliverPending(uint8_t* out, int frames) {
  const auto bytesPerFrame = static_cast<size_t>(pcm_.bytesPerFrame());
  const size_t available = (pending_.size() - pendingOffset_) / bytesPerFrame;
  const size_t taken = std::min(available, static_cast<size_t>(frames));
  std::memcpy(out, pending_.data() + pendingOffset_, taken * bytesPerFrame);
  pendingOffset_ += taken * bytesPerFrame;
  if (pendingOffset_ >= pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
  }
  return static_cast<int>(taken);
}

OSStatus OpaqueAudioConverter::writeFromFrame(uint8_t* out, int frames, int& written) {
  const DecodedFrame& frame = frame_;
  if (frameNeedsResampler(frame)) {
    if (const OSStatus status = configureResampler(frame); status != noErr) return status;
    // The resampler takes the whole frame; what does not fit waits in pending_.
    frameValid_ = false;
    return runResampler(out, frames, frame.planes, frame.frames, false, written);
  }
  resampler_.reset();
  written = std::min(frames, frame.frames - frameOffset_);
  if (!packSamples({frame.format, frame.planes, frame.channels}, frameOffset_, written, pcm_, out)) {
    return kAudioConverterErr_FormatNotSupported;
  }
  frameOffset_ += written;
  if (frameOffset_ >= frame.frames) frameValid_ = false;
  return noErr;
}

OSStatus OpaqueAudioConverter::fill(AudioConverterComplexInputDataProc proc, void* userData, UInt32* ioFrames,
                                    AudioBufferList* out) {
  if (proc == nullptr || ioFrames == nullptr || out == nullptr) return kConverterParamError;
  const UInt32 requested = *ioFrames;
  *ioFrames = 0;
  if (requested == 0) return noErr;
  if (out->mNumberBuffers < 1 || out->mBuffers[0].mData == nullptr) return kConverterParamError;
  const auto bytesPerFrame = static_cast<UInt32>(pcm_.bytesPerFrame());
  const UInt32 wanted = std::min({requested, out->mBuffers[0].mDataByteSize / bytesPerFrame, UInt32{INT_MAX}});
  if (wanted == 0) return kAudioConverterErr_InvalidOutputSize;
  if (!decoder_) {
    if (const OSStatus status = openDecoder(); status != noErr) return status;
  }

  auto* destination = static_cast<uint8_t*>(out->mBuffers[0].mData);
  UInt32 produced = 0;
  OSStatus status = noErr;
  bool ended = false;
  while (produced < wanted && status == noErr) {
    uint8_t* at = destination + static_cast<size_t>(produced) * bytesPerFrame;
    const int room = static_cast<int>(wanted - produced);
    if (!pending_.empty()) {
      produced += static_cast<UInt32>(deliverPending(at, room));
      continue;
    }
    if (frameValid_) {
      int written = 0;
      status = writeFromFrame(at, room, written);
      produced += static_cast<UInt32>(written);
      continue;
    }
    const Next next = decodeNextFrame(proc, userData, status);
    if (next == Next::kError) break;
    if (next == Next::kEnd) {
      if (resampler_ && !resamplerFlushed_) {
        resamplerFlushed_ = true;
        int written = 0;
        status = runResampler(at, room, nullptr, 0, true, written);
        produced += static_cast<UInt32>(written);
        continue;
      }
      ended = true;
      break;
    }
  }
  *ioFrames = produced;
  out->mBuffers[0].mDataByteSize = produced * bytesPerFrame;
  // Everything has been delivered: start afresh, so the next fill pulls input again.
  if (ended) reset();
  return status;
}

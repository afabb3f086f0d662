/*
 * Runs one libavcodec decoder behind the PacketDecoder interface. open builds and configures the
 * context; after that send copies compressed bytes in and receive hands decoded frames out until
 * it asks for more input. sendEnd starts the draining of what the decoder still holds, and flush
 * drops it. Errors of libavcodec are folded into a few results, with damaged data kept apart from
 * failures such as lack of memory.
 */
#include "platform/audiotoolbox/converter/libavcodec_decoder.h"

#include <climits>
#include <cstring>

#include "platform/audiotoolbox/converter/format_mapping.h"

namespace audiotoolbox::converter {

OSStatus LibavcodecDecoder::open(AVCodecID codecId, const AudioStreamBasicDescription& source,
                                 std::span<const uint8_t> extradata, std::unique_ptr<PacketDecoder>& decoder) {
  const AVCodec* codec = avcodec_find_decoder(codecId);
  if (codec == nullptr) return kAudioConverterErr_FormatNotSupported;
  // Owns everything made so far, so each early return below frees it; `decoder` is set only on
  // success.
  std::unique_ptr<LibavcodecDecoder> made(new LibavcodecDecoder());
  made->frame_.reset(av_frame_alloc());
  made->context_.reset(avcodec_alloc_context3(codec));
  if (!made->frame_ || !made->context_) return kAudioConverterErr_UnspecifiedError;
  AVCodecContext* context = made->context_.get();
  // A compressed source may give no rate; the field then stays unset for the decoder to fill from
  // the stream.
  if (source.mSampleRate >= 1) context->sample_rate = static_cast<int>(source.mSampleRate);
  if (source.mChannelsPerFrame > 0) {
    av_channel_layout_default(&context->ch_layout, static_cast<int>(source.mChannelsPerFrame));
  }
  // For 16-bit stereo PCM this gives a block_align of 4 and 16 bits per sample.
  if (sourceIsHeaderless(codecId)) {
    context->block_align = static_cast<int>(source.mBytesPerFrame);
    context->bits_per_coded_sample = static_cast<int>(source.mBitsPerChannel);
  }
  if (!extradata.empty()) {
    if (extradata.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return kAudioConverterErr_UnspecifiedError;
    // libavcodec may read past the end of extradata, so zeroed padding follows it. It must come
    // from libav's allocator because avcodec_free_context frees it.
    context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) return kAudioConverterErr_UnspecifiedError;
    std::memcpy(context->extradata, extradata.data(), extradata.size());
    context->extradata_size = static_cast<int>(extradata.size());
  }
  // Decoding runs on the caller's thread; the layer starts no threads.
  context->thread_count = 1;
  // Must precede avcodec_open2. The context keeps a pointer to the pool, which stays valid when
  // `made` is moved since the object itself stays on the heap.
  made->framePool_.attach(context);
  if (avcodec_open2(context, codec, nullptr) < 0) return kAudioConverterErr_UnspecifiedError;
  decoder = std::move(made);
  return noErr;
}

PacketDecoder::Result LibavcodecDecoder::send(const uint8_t* data, size_t size) {
  // The decoder may keep a packet beyond the next pull, and the caller's batch
  // is only valid until then: it gets its own copy of the compressed bytes.
  const AVPacket* packet = packet_.fill(data, size);
  if (packet == nullptr) return Result::kFailed;
  const int result = avcodec_send_packet(context_.get(), packet);
  if (result == AVERROR(ENOMEM)) return Result::kFailed;
  // Call receive until kNeedsInput before sending again: a full decoder answers EAGAIN, which also
  // comes out as kDamaged, and the packet is not taken.
  return result < 0 ? Result::kDamaged : Result::kOk;
}

// A null packet puts the decoder into draining: receive then yields the remaining frames and at
// last kEnded.
void LibavcodecDecoder::sendEnd() { avcodec_send_packet(context_.get(), nullptr); }

PacketDecoder::Result LibavcodecDecoder::receive(DecodedFrame& out) {
  for (;;) {
    av_frame_unref(frame_.get());
    const int received = avcodec_receive_frame(context_.get(), frame_.get());
    if (received == AVERROR(EAGAIN)) return Result::kNeedsInput;
    if (received == AVERROR_EOF) return Result::kEnded;
    if (received < 0) return Result::kDamaged;
    const AVFrame& frame = *frame_;
    // Frames without samples, channels or a rate are skipped, so the caller can divide by these
    // values.
    if (frame.nb_samples <= 0 || frame.ch_layout.nb_channels <= 0 || frame.sample_rate <= 0) continue;
    out.format = static_cast<AVSampleFormat>(frame.format);
    // `out` only borrows from frame_: its planes and layout hold until the next receive or flush.
    // extended_data also covers frames with more planes than AVFrame.data has pointers.
    out.planes = frame.extended_data;
    out.channels = frame.ch_layout.nb_channels;
    out.frames = frame.nb_samples;
    out.sampleRate = frame.sample_rate;
    // An unspecified order carries only a channel count, so no layout is passed on.
    out.layout = frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ? nullptr : &frame.ch_layout;
    return Result::kOk;
  }
}

// Also ends draining, so packets can be sent again after sendEnd.
void LibavcodecDecoder::flush() {
  av_frame_unref(frame_.get());
  avcodec_flush_buffers(context_.get());
}

}  // namespace audiotoolbox::converter

#include "platform/audiotoolbox/converter/frame_buffer_pool.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace audiotoolbox::converter {

namespace {

// Every plane starts on this boundary: the widest vector loads of the
// decoders' DSP code (AVX-512) need it.
constexpr int kPlaneAlignment = 64;

void freeAligned(void*, uint8_t* data) { std::free(data); }

// Zeroed buffers on the plane alignment: av_malloc aligns only as far as its
// build's widest vectors need (16 or 32 bytes on arm64), and the planes'
// offsets keep the alignment only from an aligned start.
AVBufferRef* allocateAligned(void*, size_t bytes) {
  void* data = nullptr;
  if (posix_memalign(&data, kPlaneAlignment, bytes) != 0) return nullptr;
  std::memset(data, 0, bytes);
  AVBufferRef* buffer = av_buffer_create(static_cast<uint8_t*>(data), bytes, &freeAligned, nullptr, 0);
  if (buffer == nullptr) std::free(data);
  return buffer;
}

}  // namespace

void FrameBufferPool::attach(AVCodecContext* decoder) {
  if (decoder->codec == nullptr || !(decoder->codec->capabilities & AV_CODEC_CAP_DR1)) return;
  decoder->opaque = this;
  decoder->get_buffer2 = &FrameBufferPool::getBuffer;
}

int FrameBufferPool::getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
  const int planes =
      av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) ? frame->ch_layout.nb_channels : 1;
  if (decoder->codec_type != AVMEDIA_TYPE_AUDIO || planes > AV_NUM_DATA_POINTERS) {
    return avcodec_default_get_buffer2(decoder, frame, flags);
  }
  return static_cast<FrameBufferPool*>(decoder->opaque)->fill(frame, planes);
}

int FrameBufferPool::fill(AVFrame* frame, int planes) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  // libavcodec's own plane size (the frame length rounded up to 32 samples,
  // which some decoders write up to), then rounded to the plane alignment.
  int planeBytes = 0;
  if (channels <= 0 || av_samples_get_buffer_size(&planeBytes, channels, frame->nb_samples, format, 0) < 0 ||
      planeBytes > INT_MAX - kPlaneAlignment) {
    return AVERROR(EINVAL);
  }
  planeBytes = (planeBytes + kPlaneAlignment - 1) / kPlaneAlignment * kPlaneAlignment;
  const size_t bytes = static_cast<size_t>(planeBytes) * static_cast<size_t>(planes);
  if (bytes > bufferBytes_) {
    // Buffers of the old size still in frames are freed when those go.
    av_buffer_pool_uninit(&pool_);
    bufferBytes_ = 0;
    pool_ = av_buffer_pool_init2(bytes, nullptr, &allocateAligned, nullptr);
    if (pool_ == nullptr) return AVERROR(ENOMEM);
    bufferBytes_ = bytes;
  }
  frame->buf[0] = av_buffer_pool_get(pool_);
  if (frame->buf[0] == nullptr) return AVERROR(ENOMEM);
  frame->extended_data = frame->data;
  frame->linesize[0] = planeBytes;
  for (int plane = 0; plane < planes; ++plane) {
    frame->data[plane] = frame->buf[0]->data + static_cast<size_t>(plane) * static_cast<size_t>(planeBytes);
  }
  return 0;
}

}  // namespace audiotoolbox::converter

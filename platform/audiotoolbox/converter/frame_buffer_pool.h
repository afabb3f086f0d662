// FrameBufferPool: where a libavcodec audio decoder gets the buffers of the
// frames it decodes. Each frame gets one buffer that holds all its planes,
// taken from a pool that keeps its buffers for as long as the decoder runs:
// one small reference per frame instead of one per plane, and no new pool
// each time a frame's length changes (libavcodec's own pool is remade then).
//
//   FrameBufferPool pool;    // lives as long as the decoder decodes
//   pool.attach(decoder);    // before avcodec_open2
//
// Decoders that cannot decode into buffers of the caller's (no
// AV_CODEC_CAP_DR1), and frames with more planes than AVFrame.data holds, get
// libavcodec's own buffers.
#pragma once

#include <cstddef>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

namespace audiotoolbox::converter {

class FrameBufferPool {
 public:
  FrameBufferPool() = default;
  FrameBufferPool(const FrameBufferPool&) = delete;
  FrameBufferPool& operator=(const FrameBufferPool&) = delete;
  // Frames still in use keep their buffers; the pool goes with the last.
  ~FrameBufferPool() { av_buffer_pool_uninit(&pool_); }

  // Makes `decoder` take its frames from this pool, which must outlive the
  // decoder's decoding calls.
  void attach(AVCodecContext* decoder);

  // The bytes of each buffer the pool hands out (exposed for tests).
  size_t bufferBytes() const { return bufferBytes_; }

 private:
  static int getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags);
  int fill(AVFrame* frame, int planes);

  AVBufferPool* pool_ = nullptr;
  size_t bufferBytes_ = 0;
};

}  // namespace audiotoolbox::converter

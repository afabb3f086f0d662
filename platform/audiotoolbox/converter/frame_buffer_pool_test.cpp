/*
 * Tests the pool through the get_buffer2 callback of an opened MP3 decoder context, the way
 * libavcodec itself asks for buffers, but without decoding audio. Each test fills in a frame's
 * format, channels and length, lets the callback supply the memory, and then checks the plane
 * layout, the reuse of buffers or the fallback to libavcodec's own. The fixture gives each test a
 * fresh pool, so the sizes seen depend only on that test's own requests.
 */
#include "platform/audiotoolbox/converter/frame_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace audiotoolbox::converter {
namespace {

// The libav free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

class FrameBufferPoolTest : public ::testing::Test {
 protected:
  // The pool is attached before avcodec_open2, as it requires. attach leaves the default callback
  // in place for a codec without direct rendering, which the ASSERT_NE would catch.
  void SetUp() override {
    decoder_.reset(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MP3)));
    ASSERT_TRUE(decoder_);
    pool_.attach(decoder_.get());
    ASSERT_NE(decoder_->get_buffer2, avcodec_default_get_buffer2) << "an MP3 decoder decodes into our buffers";
    ASSERT_EQ(avcodec_open2(decoder_.get(), nullptr, nullptr), 0);
  }

  // A frame as a decoder asks for it: format, channels and length set.
  Frame request(AVSampleFormat format, int channels, int samples) {
    Frame frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(decoder_->get_buffer2(decoder_.get(), frame.get(), 0), 0);
    return frame;
  }

  // Declared before the decoder so that it is destroyed after it.
  FrameBufferPool pool_;
  std::unique_ptr<AVCodecContext, ContextFree> decoder_;
};

// Every plane lies inside the frame's one buffer, aligned, apart from the
// others, with room for the frame rounded up to 32 samples.
void expectPlanesLaidOut(const AVFrame& frame, int planes, size_t bytesPerPlane) {
  ASSERT_NE(frame.buf[0], nullptr);
  EXPECT_EQ(frame.buf[1], nullptr);
  EXPECT_EQ(frame.extended_data, frame.data);
  EXPECT_GE(static_cast<size_t>(frame.linesize[0]), bytesPerPlane);
  for (int p = 0; p < planes; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.data[p]) % 64, 0u);
    EXPECT_GE(frame.data[p], frame.buf[0]->data);
    EXPECT_LE(frame.data[p] + frame.linesize[0], frame.buf[0]->data + frame.buf[0]->size);
    // Planes follow one another in the buffer: each starts no earlier than the end of the one
    // before.
    if (p > 0) {
      EXPECT_GE(frame.data[p], frame.data[p - 1] + frame.linesize[0]);
    }
    std::memset(frame.data[p], 0x5A, bytesPerPlane);  // writable to its end, under the address sanitizer
  }
}

TEST_F(FrameBufferPoolTest, FramesGetOneAlignedBufferForAllTheirPlanes) {
  struct Case {
    AVSampleFormat format;
    int channels;
    int samples;
    int planes;
    size_t bytesPerPlane;  // the length rounded up to 32 samples
  };
  // Packed stereo S16 has one plane: 1000 samples round up to 1024, times 2 channels and 2 bytes.
  // 33 U8P samples round up to 64, and a single S32P sample to 32. The second case needs 8 * 8192
  // = 65536 bytes and grows the pool; the later cases get buffers of that size.
  const Case cases[] = {
      {AV_SAMPLE_FMT_FLTP, 2, 1152, 2, 1152 * 4},    {AV_SAMPLE_FMT_S16P, 8, 4096, 8, 4096 * 2},
      {AV_SAMPLE_FMT_S16, 2, 1000, 1, 1024 * 2 * 2}, {AV_SAMPLE_FMT_U8P, 3, 33, 3, 64},
      {AV_SAMPLE_FMT_S32P, 1, 1, 1, 32 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(av_get_sample_fmt_name(c.format) + std::to_string(c.channels) + "x" + std::to_string(c.samples));
    Frame frame = request(c.format, c.channels, c.samples);
    expectPlanesLaidOut(*frame, c.planes, c.bytesPerPlane);
  }
}

TEST_F(FrameBufferPoolTest, BuffersComeBackToThePoolAndFramesInUseKeepTheirs) {
  Frame first = request(AV_SAMPLE_FMT_FLTP, 2, 1152);
  const uint8_t* firstData = first->data[0];
  Frame second = request(AV_SAMPLE_FMT_FLTP, 2, 1152);
  EXPECT_NE(second->data[0], firstData) << "a buffer in use is not handed out again";
  av_frame_unref(first.get());
  // 576 floats in two planes need 4608 bytes, which fit the 9216-byte buffers made for 1152, so
  // the pool is kept.
  Frame third = request(AV_SAMPLE_FMT_FLTP, 2, 576);
  EXPECT_EQ(third->data[0], firstData) << "a shorter frame reuses a returned buffer";

  // A longer frame needs a larger pool; frames of the old one stay usable.
  std::memset(second->data[1], 0x11, 1152 * 4);
  // Two planes of 32768 bytes exceed 9216, so the pool is replaced while `second` still holds a
  // buffer of the old one.
  Frame longer = request(AV_SAMPLE_FMT_FLTP, 2, 8192);
  expectPlanesLaidOut(*longer, 2, 8192 * 4);
  EXPECT_GE(pool_.bufferBytes(), 2u * 8192 * 4);
  EXPECT_EQ(second->data[1][1152 * 4 - 1], 0x11);
}

TEST_F(FrameBufferPoolTest, FramesWithMorePlanesThanTheFrameHoldsGetTheLibrarysBuffers) {
  // Ten planar channels exceed the eight pointers of AVFrame.data, so getBuffer hands the request
  // to avcodec_default_get_buffer2, which allocates a separate extended_data array.
  Frame frame = request(AV_SAMPLE_FMT_FLTP, 10, 1024);
  ASSERT_NE(frame->extended_data, nullptr);
  EXPECT_NE(frame->extended_data, frame->data);
  for (int p = 0; p < 10; ++p) std::memset(frame->extended_data[p], 0, 1024 * 4);
}

}  // namespace
}  // namespace audiotoolbox::converter

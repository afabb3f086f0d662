/*
 * Makes encoded audio available to tests and decodes it along two independent paths, so that their
 * results can be compared. On the converter path, decodeAll builds a converter from the stream's
 * format and cookie, then convertAll repeats appendFill until a fill gives no frames; each fill
 * pulls its input through PacketFeeder::proc. The reference path, referenceDecode, opens the same
 * kind of file with libavformat and libavcodec and never touches the converter. Feeder position
 * and batch storage live in the PacketFeeder, so one feeder carries its place in the stream from
 * fill to fill.
 */
#include "platform/audiotoolbox/converter/converter_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace audiotoolbox::converter::testing {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/converter-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) std::abort();
  dir_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal through its argument instead of throwing out
  // of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

void run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  // ASSERT_EQ returns from this function only; the calling test goes on unless it checks for a
  // fatal failure itself.
  ASSERT_EQ(std::system(quiet.c_str()), 0) << command;
}

std::vector<uint8_t> readFile(const std::string& path) {
  // A file that cannot be opened yields an empty vector with no test failure. The streambuf
  // iterators take bytes unformatted, so whitespace survives.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Demuxed demux(const std::string& path) {
  std::optional<Demuxed> stream = demuxFile(path);
  if (!stream) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  return *stream;
}

std::vector<int16_t> referenceDecode(const std::string& path) {
  std::vector<int16_t> out;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(context, nullptr);
  const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecParameters* p = context->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(p->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, p);
  decoder->thread_count = 1;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  // Takes out every frame the decoder has ready; a non-zero result means it wants more input or
  // has reached its end.
  auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      // The resampler is set up from the first frame because the decoder's real sample format is
      // known only then. Input and output rates are equal, so only the sample format and layout
      // change and each frame yields as many samples as it holds.
      if (swr == nullptr) {
        swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_init(swr);
      }
      const size_t at = out.size();
      // Sizes count single samples, not frames: 1024 stereo samples per channel add 2048 elements.
      // The write pointer is taken after the resize, which may move the storage.
      out.resize(at + static_cast<size_t>(frame->nb_samples) * frame->ch_layout.nb_channels);
      auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
      swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(context, packet) >= 0) {
    if (packet->stream_index == index) {
      // The demuxer's gapless trimming travels as side data and discard flags; neither is applied.
      av_packet_free_side_data(packet);
      packet->flags &= ~AV_PKT_FLAG_DISCARD;
      avcodec_send_packet(decoder, packet);
      drain();
    }
    av_packet_unref(packet);
  }
  // A null packet puts the decoder into draining mode, so frames it still holds back come out in
  // the last drain.
  avcodec_send_packet(decoder, nullptr);
  drain();
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&context);
  return out;
}

// Reports zero packets up front, so both a failure and the end of the stream leave that count. The
// requested packet count is not consulted; the batch size alone decides how much is given.
OSStatus PacketFeeder::proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                            AudioStreamPacketDescription** outDescriptions, void* userData) {
  auto& self = *static_cast<PacketFeeder*>(userData);
  ++self.calls;
  *ioPackets = 0;
  // The exchange clears the error, so it is returned once. No packet has been consumed by then,
  // and the following call resumes at the same place.
  if (self.failWith != noErr) return std::exchange(self.failWith, noErr);
  self.batch_.clear();
  self.descriptions_.clear();
  while (self.next_ < self.stream_.packets.size() && self.descriptions_.size() < self.packetsPerBatch_) {
    const auto& packet = self.stream_.packets[self.next_++];
    // The description holds an offset into the batch, not a pointer, so it stays right when later
    // inserts reallocate the storage.
    self.descriptions_.push_back({static_cast<SInt64>(self.batch_.size()), 0, static_cast<UInt32>(packet.size())});
    self.batch_.insert(self.batch_.end(), packet.begin(), packet.end());
  }
  // No packets together with noErr is how an input procedure signals the end of the stream.
  if (self.descriptions_.empty()) return noErr;
  ioData->mNumberBuffers = 1;
  // The converter gets a pointer into the feeder's own storage, valid until the next call clears
  // it; the feeder must outlive the fill.
  ioData->mBuffers[0].mData = self.batch_.data();
  ioData->mBuffers[0].mDataByteSize = static_cast<UInt32>(self.batch_.size());
  // With constant-size packets, one demuxed packet can hold many of the format's packets, so they
  // are counted by bytes: 4096 bytes at 4 bytes per packet make 1024.
  if (self.stream_.format.mBytesPerPacket > 0) {
    *ioPackets = static_cast<UInt32>(self.batch_.size() / self.stream_.format.mBytesPerPacket);
  } else {
    *ioPackets = static_cast<UInt32>(self.descriptions_.size());
    if (outDescriptions != nullptr) *outDescriptions = self.descriptions_.data();
  }
  return noErr;
}

UInt32 appendFill(AudioConverterRef converter, PacketFeeder& feeder, const AudioStreamBasicDescription& target,
                  UInt32 framesPerFill, std::vector<uint8_t>& out) {
  std::vector<uint8_t> buffer(static_cast<size_t>(framesPerFill) * target.mBytesPerFrame);
  AudioBufferList list{1, {{target.mChannelsPerFrame, static_cast<UInt32>(buffer.size()), buffer.data()}}};
  // Goes in as the room available and comes back as the frames produced, which may be fewer.
  UInt32 frames = framesPerFill;
  const OSStatus status =
      AudioConverterFillComplexBuffer(converter, PacketFeeder::proc, &feeder, &frames, &list, nullptr);
  EXPECT_EQ(status, noErr);
  if (status != noErr) return 0;
  EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * target.mBytesPerFrame);
  out.insert(out.end(), buffer.begin(), buffer.begin() + frames * target.mBytesPerFrame);
  return frames;
}

std::vector<uint8_t> convertAll(AudioConverterRef converter, PacketFeeder& feeder,
                                const AudioStreamBasicDescription& target, UInt32 framesPerFill) {
  std::vector<uint8_t> out;
  // A short fill does not stop the loop; only zero frames do, whether from the end of the stream
  // or a failure.
  while (appendFill(converter, feeder, target, framesPerFill, out) > 0) {
  }
  return out;
}

AudioStreamBasicDescription pcmTarget(double rate, UInt32 channels, UInt32 bits, bool bigEndian) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                   (bigEndian ? UInt32{kAudioFormatFlagIsBigEndian} : 0u);
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = bits;
  // One frame is one packet in PCM, hence the shared size: 16 bits and 2 channels give 16 / 8 * 2
  // = 4 bytes.
  f.mBytesPerFrame = f.mBytesPerPacket = bits / 8 * channels;
  f.mFramesPerPacket = 1;
  return f;
}

Converter makeConverter(const Demuxed& stream, const AudioStreamBasicDescription& target) {
  AudioConverterRef converter = nullptr;
  EXPECT_EQ(AudioConverterNew(&stream.format, &target, &converter), noErr);
  if (converter != nullptr && !stream.cookie.empty()) {
    // The cookie goes in before the first fill, since decoding depends on the configuration in it.
    // A rejected cookie fails the test, yet the converter is still returned.
    EXPECT_EQ(AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie,
                                        static_cast<UInt32>(stream.cookie.size()), stream.cookie.data()),
              noErr);
  }
  return Converter(converter);
}

std::vector<uint8_t> decodeAll(const Demuxed& stream, const AudioStreamBasicDescription& target,
                               size_t packetsPerBatch, UInt32 framesPerFill) {
  Converter converter = makeConverter(stream, target);
  if (!converter) return {};
  PacketFeeder feeder(stream, packetsPerBatch);
  return convertAll(converter.get(), feeder, target, framesPerFill);
}

}  // namespace audiotoolbox::converter::testing

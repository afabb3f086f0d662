#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audiotoolbox/file/audio_file_internal.h"

namespace layer::audio {
namespace {

// Expected lengths follow the frame formula. FF FB 90 64 is MPEG-1 Layer III at 128 kbit/s and
// 44100 Hz, so 144 * 128000 / 44100 rounds down to 417.
TEST(MpegAudioHeader, FrameLengthsOfEveryLayerAndVersion) {
  struct Case {
    uint8_t header[4];
    int layer;
    uint32_t rate, bitrate, samples, bytes, channels;
  } cases[] = {
      {{0xFF, 0xFF, 0x40, 0x00}, 1, 44100, 128000, 384, 136, 2},   // MPEG-1 Layer I
      {{0xFF, 0xFF, 0x42, 0x00}, 1, 44100, 128000, 384, 140, 2},   // padded: one 4-byte slot more
      {{0xFF, 0xFD, 0x84, 0xC0}, 2, 48000, 128000, 1152, 384, 1},  // MPEG-1 Layer II, mono
      {{0xFF, 0xFB, 0x90, 0x64}, 3, 44100, 128000, 1152, 417, 2},  // MPEG-1 Layer III
      {{0xFF, 0xF3, 0x82, 0xC4}, 3, 22050, 64000, 576, 209, 1},    // MPEG-2 Layer III, padded
      {{0xFF, 0xE3, 0x48, 0xC4}, 3, 8000, 32000, 576, 288, 1},     // MPEG-2.5 Layer III
  };
  for (const Case& c : cases) {
    // The expected length differs in every row, so it is enough to identify the failing case.
    SCOPED_TRACE(c.bytes);
    std::optional<MpegAudioHeader> h = parseMpegAudioHeader(c.header);
    // The assertion must stop the test here, as the lines below dereference h.
    ASSERT_TRUE(h);
    EXPECT_EQ(h->layer, c.layer);
    EXPECT_EQ(h->sampleRate, c.rate);
    EXPECT_EQ(h->bitrate, c.bitrate);
    EXPECT_EQ(h->samplesPerFrame, c.samples);
    EXPECT_EQ(h->frameBytes, c.bytes);
    EXPECT_EQ(h->channels, c.channels);
  }
  // Each row spoils one field of an otherwise acceptable header, so every rejection rule is
  // exercised separately.
  const uint8_t invalid[][4] = {
      {0xFF, 0xEF, 0x40, 0x00},  // reserved version
      {0xFF, 0xF9, 0x40, 0x00},  // reserved layer
      {0xFF, 0xFB, 0x00, 0x00},  // free format
      {0xFF, 0xFB, 0xF0, 0x00},  // bad bitrate
      {0xFF, 0xFB, 0x9C, 0x00},  // reserved rate
      {0xFF, 0xFB, 0x90, 0x02},  // reserved emphasis
  };
  for (const auto& header : invalid) EXPECT_FALSE(parseMpegAudioHeader(header));
}

TEST(MpegAudioHeader, LayerOneStreamsAreMp1With384FramesAPacket) {
  // Ten silent Layer I frames: the header is all a parser looks at.
  std::vector<uint8_t> file;
  for (int i = 0; i < 10; ++i) {
    // 136 is the length the header written below declares, so each frame ends exactly where the
    // next sync begins. Another size would break the chain of ten.
    std::vector<uint8_t> frame(136, 0);
    frame[0] = 0xFF, frame[1] = 0xFF, frame[2] = 0x40, frame[3] = 0x00;
    file.insert(file.end(), frame.begin(), frame.end());
  }
  AudioFileID audio = nullptr;
  ASSERT_EQ(openAudioFile(memorySource(file), 0, &audio), noErr);
  AudioStreamBasicDescription f;
  // The size is both input and output: it gives the buffer's capacity and comes back as the bytes
  // written, so it is set again before each query.
  UInt32 size = sizeof f;
  ASSERT_EQ(AudioFileGetProperty(audio, kAudioFilePropertyDataFormat, &size, &f), noErr);
  EXPECT_EQ(f.mFormatID, kAudioFormatMPEGLayer1);
  EXPECT_EQ(f.mFramesPerPacket, 384u);
  UInt32 type = 0;
  size = sizeof type;
  ASSERT_EQ(AudioFileGetProperty(audio, kAudioFilePropertyFileFormat, &size, &type), noErr);
  EXPECT_EQ(type, kAudioFileMP1Type);
  UInt64 packets = 0;
  size = sizeof packets;
  ASSERT_EQ(AudioFileGetProperty(audio, kAudioFilePropertyAudioDataPacketCount, &size, &packets), noErr);
  // The stream has no tags or header frame, so its 1360 bytes divide into ten packets of 136.
  EXPECT_EQ(packets, 10u);
  AudioFileClose(audio);
}

}  // namespace
}  // namespace layer::audio

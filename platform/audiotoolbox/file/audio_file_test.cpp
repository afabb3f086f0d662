// The file service over the committed fixtures: the basic description, packet
// count, packet size bound and cookie of each, and the reading rules.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"
#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::audio {
namespace {

using testing::fixturePath;
using testing::readWithFileService;

struct Expected {
  const char* file;
  AudioFormatID format;
  uint32_t flags;
  double rate;
  uint32_t bytesPerPacket, framesPerPacket, bytesPerFrame, channels, bits;
  uint64_t packets;
  uint32_t upperBound;  // 0: only checked against the largest packet
  uint32_t cookieBytes;
};

constexpr AudioFormatID kPCM = kAudioFormatLinearPCM;

const Expected kFixtures[] = {
    {"wav-s16-stereo-44100.wav", kPCM, 12, 44100, 4, 1, 4, 2, 16, 22050, 4, 0},
    {"wav-u8-mono-8000.wav", kPCM, 8, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-s24-stereo-48000.wav", kPCM, 12, 48000, 6, 1, 6, 2, 24, 12000, 6, 0},
    {"wav-s32-stereo-22050.wav", kPCM, 12, 22050, 8, 1, 8, 2, 32, 5513, 8, 0},
    {"wav-f32-stereo-44100.wav", kPCM, 9, 44100, 8, 1, 8, 2, 32, 11025, 8, 0},
    {"wav-f64-mono-16000.wav", kPCM, 9, 16000, 8, 1, 8, 1, 64, 4000, 8, 0},
    {"wav-ulaw-mono-8000.wav", kAudioFormatULaw, 0, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-alaw-mono-8000.wav", kAudioFormatALaw, 0, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-sox-s16-mono-16000.wav", kPCM, 12, 16000, 2, 1, 2, 1, 16, 4800, 2, 0},
};

void PrintTo(const Expected& e, std::ostream* out) { *out << e.file; }

class FixtureTable : public ::testing::TestWithParam<Expected> {};

TEST_P(FixtureTable, DescriptionCountBoundAndCookie) {
  const Expected& e = GetParam();
  testing::FileRead r = readWithFileService(fixturePath(e.file));
  ASSERT_EQ(r.status, noErr);
  const AudioStreamBasicDescription& f = r.format;
  EXPECT_EQ(f.mFormatID, e.format);
  EXPECT_EQ(f.mFormatFlags, e.flags);
  EXPECT_EQ(f.mSampleRate, e.rate);
  EXPECT_EQ(f.mBytesPerPacket, e.bytesPerPacket);
  EXPECT_EQ(f.mFramesPerPacket, e.framesPerPacket);
  EXPECT_EQ(f.mBytesPerFrame, e.bytesPerFrame);
  EXPECT_EQ(f.mChannelsPerFrame, e.channels);
  EXPECT_EQ(f.mBitsPerChannel, e.bits);
  EXPECT_EQ(f.mReserved, 0u);
  EXPECT_EQ(r.packetCount, e.packets);
  EXPECT_EQ(r.packets.size(), e.packets);
  if (e.upperBound != 0) {
    EXPECT_EQ(r.upperBound, e.upperBound);
  }
  for (const testing::Packet& p : r.packets) ASSERT_LE(p.bytes.size(), r.upperBound);
  EXPECT_EQ(r.cookie.size(), e.cookieBytes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTable, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                           std::string name = info.param.file;
                           for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

AudioFileID openFixture(const std::string& name, OSStatus* status = nullptr) {
  CFURLRef url = layer::foundation::createURL(layer::foundation::fileURLText(fixturePath(name)));
  AudioFileID file = nullptr;
  OSStatus s = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
  CFRelease(url);
  if (status) *status = s;
  return file;
}

TEST(AudioFileOpen, StatusesForWhatIsNotAnAudioFile) {
  struct Case {
    std::string url;
    OSStatus status;
  } cases[] = {
      {layer::foundation::fileURLText(fixturePath("no-such-file.wav")), kAudioFileFileNotFoundError},
      {layer::foundation::fileURLText(fixturePath("")), kAudioFileUnspecifiedError},  // a folder
      {layer::foundation::fileURLText(fixturePath("make-fixtures")), kAudioFileUnsupportedFileTypeError},
      {"http://localhost/a.wav", kAudioFileUnspecifiedError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CFURLRef url = layer::foundation::createURL(c.url);
    ASSERT_NE(url, nullptr);
    AudioFileID file = reinterpret_cast<AudioFileID>(1);
    EXPECT_EQ(AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file), c.status);
    EXPECT_EQ(file, nullptr);
    CFRelease(url);
  }
}

TEST(AudioFileOpen, PercentEscapesInTheURLNameThePath) {
  std::string dir = ::testing::TempDir() + "/with space %";
  std::string cmd = "mkdir -p '" + dir + "' && cp '" + fixturePath("wav-u8-mono-8000.wav") + "' '" + dir + "/a b.wav'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  testing::FileRead r = readWithFileService(dir + "/a b.wav");
  EXPECT_EQ(r.status, noErr);
  EXPECT_EQ(r.packets.size(), 4000u);
}

TEST(AudioFileRead, WholePacketsWithinBothLimitsAndNothingAtTheEnd) {
  AudioFileID file = openFixture("wav-s16-stereo-44100.wav");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> buffer(64, 0xEE);
  struct Case {
    SInt64 start;
    UInt32 bytes, packets;
    UInt32 wantBytes, wantPackets;
  } cases[] = {
      {0, 10, 100, 8, 2},           // the byte budget holds two whole packets
      {0, 64, 3, 12, 3},            // the packet limit stops first
      {22049, 64, 10, 4, 1},        // the last packet
      {22050, 64, 10, 0, 0},        // past the end: nothing, no error
      {0, 64, 0, 0, 0},             // no packets asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    UInt32 bytes = c.bytes, packets = c.packets;
    EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, c.start, &packets, buffer.data()), noErr);
    EXPECT_EQ(bytes, c.wantBytes);
    EXPECT_EQ(packets, c.wantPackets);
  }
  UInt32 bytes = 3, packets = 1;
  EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, 0, &packets, buffer.data()),
            kAudioFileBadPropertySizeError);  // not even one packet fits: an error, not the end
  bytes = 64, packets = 1;
  EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, -1, &packets, buffer.data()),
            kAudioFileInvalidPacketOffsetError);
  EXPECT_EQ(AudioFileClose(file), noErr);
}

TEST(AudioFileProperties, FrameToPacketAndSizes) {
  AudioFileID file = openFixture("wav-s16-stereo-44100.wav");
  ASSERT_NE(file, nullptr);
  AudioFramePacketTranslation t{};
  t.mFrame = 66150;
  UInt32 size = sizeof t;
  ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFrameToPacket, &size, &t), noErr);
  EXPECT_EQ(t.mPacket, 66150);
  EXPECT_EQ(t.mFrameOffsetInPacket, 0u);
  t.mFrame = -1;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFrameToPacket, &size, &t), kAudioFileInvalidPacketOffsetError);

  UInt32 cookieSize = 0;
  EXPECT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr),
            kAudioFileUnsupportedPropertyError);
  AudioStreamBasicDescription format;
  size = sizeof format - 1;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), kAudioFileBadPropertySizeError);
  UInt64 count = 0;
  size = sizeof count;
  EXPECT_EQ(AudioFileGetProperty(file, fourCharCode("zzzz"), &size, &count), kAudioFileUnsupportedPropertyError);
  AudioFileClose(file);
}

}  // namespace
}  // namespace layer::audio

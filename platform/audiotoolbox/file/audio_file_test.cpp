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

// One row of the table: what the file service must report for a fixture.
struct Expected {
  const char* file;
  AudioFormatID format;
  // For linear PCM the flags add up 1 for float, 2 for big-endian, 4 for signed integer and 8 for
  // packed: 12 is packed little-endian integers, 14 the same in big-endian, 9 packed little-endian
  // floats. For ALAC and FLAC the value tells the source depth instead, 1 for 16 bits and 3 for
  // 24.
  uint32_t flags;
  double rate;
  // In uncompressed rows a packet is one frame, so 16-bit stereo gives 2 x 2 = 4 bytes for both.
  // Compressed rows have 0 for the two byte sizes and the bits, since packets vary in length. Zero
  // frames per packet, as in the variable-blocksize FLAC row, means that this varies too.
  uint32_t bytesPerPacket, framesPerPacket, bytesPerFrame, channels, bits;
  // Packets in the whole file. For PCM that is the number of frames: 22050 at 44100 Hz is half a
  // second.
  uint64_t packets;
  uint32_t upperBound;  // 0: only checked against the largest packet
  // 0 for formats that need no cookie, such as PCM and MP3.
  uint32_t cookieBytes;
};

constexpr AudioFormatID kPCM = kAudioFormatLinearPCM;

// MP3 and MP2 bounds outside MP4 equal the largest frame the format allows at that rate, padding
// byte included, and not the largest one in the file. MP3 at 44100 Hz: 144 x 320000 / 44100 is
// 1044 whole bytes, plus 1 gives 1045. AAC in CAF, ADTS and M4A has 768 bytes a channel, so 1536
// for stereo.
const Expected kFixtures[] = {
    // file                                      format  flags rate  bpp fpp bpf ch bits packets bound cookie
    {"wav-s16-stereo-44100.wav", kPCM, 12, 44100, 4, 1, 4, 2, 16, 22050, 4, 0},
    {"wav-u8-mono-8000.wav", kPCM, 8, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-s24-stereo-48000.wav", kPCM, 12, 48000, 6, 1, 6, 2, 24, 12000, 6, 0},
    {"wav-s32-stereo-22050.wav", kPCM, 12, 22050, 8, 1, 8, 2, 32, 5513, 8, 0},
    {"wav-f32-stereo-44100.wav", kPCM, 9, 44100, 8, 1, 8, 2, 32, 11025, 8, 0},
    {"wav-f64-mono-16000.wav", kPCM, 9, 16000, 8, 1, 8, 1, 64, 4000, 8, 0},
    {"wav-ulaw-mono-8000.wav", kAudioFormatULaw, 0, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-alaw-mono-8000.wav", kAudioFormatALaw, 0, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"wav-sox-s16-mono-16000.wav", kPCM, 12, 16000, 2, 1, 2, 1, 16, 4800, 2, 0},
    {"aiff-s16-stereo-44100.aiff", kPCM, 14, 44100, 4, 1, 4, 2, 16, 22050, 4, 0},
    {"aiff-s8-mono-8000.aiff", kPCM, 14, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"aiff-s24-stereo-48000.aiff", kPCM, 14, 48000, 6, 1, 6, 2, 24, 12000, 6, 0},
    {"aifc-sowt-stereo-22050.aifc", kPCM, 12, 22050, 4, 1, 4, 2, 16, 5513, 4, 0},
    {"aifc-fl32-stereo-44100.aifc", kPCM, 11, 44100, 8, 1, 8, 2, 32, 11025, 8, 0},
    {"aifc-ulaw-mono-8000.aifc", kAudioFormatULaw, 0, 8000, 1, 1, 1, 1, 8, 4000, 1, 0},
    {"caf-s16le-stereo-44100.caf", kPCM, 12, 44100, 4, 1, 4, 2, 16, 22050, 4, 0},
    {"caf-s24be-mono-16000.caf", kPCM, 14, 16000, 3, 1, 3, 1, 24, 4000, 3, 0},
    {"caf-aac-stereo-44100.caf", kAudioFormatMPEG4AAC, 0, 44100, 0, 1024, 0, 2, 0, 45, 1536, 42},
    {"caf-alac-mono-44100.caf", kAudioFormatAppleLossless, 1, 44100, 0, 4096, 0, 1, 0, 11, 0, 24},
    {"mp3-cbr128-stereo-44100-info.mp3", kAudioFormatMPEGLayer3, 0, 44100, 0, 1152, 0, 2, 0, 40, 1045, 0},
    {"mp3-cbr96-stereo-32000-noxing.mp3", kAudioFormatMPEGLayer3, 0, 32000, 0, 1152, 0, 2, 0, 29, 1441, 0},
    {"mp3-vbr-stereo-44100-xing.mp3", kAudioFormatMPEGLayer3, 0, 44100, 0, 1152, 0, 2, 0, 40, 1045, 0},
    {"mp3-vbr-stereo-48000-noxing.mp3", kAudioFormatMPEGLayer3, 0, 48000, 0, 1152, 0, 2, 0, 43, 961, 0},
    {"mp3-mpeg2-mono-22050.mp3", kAudioFormatMPEGLayer3, 0, 22050, 0, 576, 0, 1, 0, 41, 523, 0},
    {"mp3-mpeg25-mono-8000.mp3", kAudioFormatMPEGLayer3, 0, 8000, 0, 576, 0, 1, 0, 16, 1441, 0},
    {"mp3-id3v2-id3v1-stereo-44100.mp3", kAudioFormatMPEGLayer3, 0, 44100, 0, 1152, 0, 2, 0, 40, 1045, 0},
    {"mp2-stereo-48000.mp2", kAudioFormatMPEGLayer2, 0, 48000, 0, 1152, 0, 2, 0, 42, 1153, 0},
    {"mp2-mpeg2-mono-22050.mp2", kAudioFormatMPEGLayer2, 0, 22050, 0, 1152, 0, 1, 0, 20, 1045, 0},
    {"adts-aac-stereo-44100.aac", kAudioFormatMPEG4AAC, 0, 44100, 0, 1024, 0, 2, 0, 45, 1536, 39},
    {"adts-aac-mono-16000.aac", kAudioFormatMPEG4AAC, 0, 16000, 0, 1024, 0, 1, 0, 17, 768, 39},
    {"m4a-aac-stereo-44100-moovlast.m4a", kAudioFormatMPEG4AAC, 0, 44100, 0, 1024, 0, 2, 0, 45, 1536, 42},
    {"m4a-aac-mono-16000-moovfirst.m4a", kAudioFormatMPEG4AAC, 0, 16000, 0, 1024, 0, 1, 0, 17, 768, 42},
    {"m4a-alac-stereo-44100.m4a", kAudioFormatAppleLossless, 1, 44100, 0, 4096, 0, 2, 0, 6, 0, 24},
    {"mp4-flac-stereo-48000.mp4", kAudioFormatFLAC, 1, 48000, 0, 4608, 0, 2, 0, 6, 0, 34},
    {"mp4-mp3-stereo-44100.mp4", kAudioFormatMPEGLayer3, 0, 44100, 0, 1152, 0, 2, 0, 40, 0, 0},
    {"flac-s16-stereo-44100.flac", kAudioFormatFLAC, 1, 44100, 0, 4096, 0, 2, 0, 11, 7588, 34},
    {"flac-s24-mono-16000.flac", kAudioFormatFLAC, 3, 16000, 0, 1152, 0, 1, 0, 14, 1662, 34},
    {"flac-variable-blocksize-stereo-22050.flac", kAudioFormatFLAC, 1, 22050, 0, 0, 0, 2, 0, 24, 0, 34},
};

// GoogleTest finds this by the argument's type and prints the file name for a failing row; without
// it the struct would be shown as raw bytes.
void PrintTo(const Expected& e, std::ostream* out) { *out << e.file; }

class FixtureTable : public ::testing::TestWithParam<Expected> {};

TEST_P(FixtureTable, DescriptionCountBoundAndCookie) {
  const Expected& e = GetParam();
  testing::FileRead r = readWithFileService(fixturePath(e.file));
  // Stops here on a failed open, since the fields below would then mean nothing.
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
  // The count the service reports and the number of packets that reading yields are checked apart,
  // so a count taken from a header can't hide packets that don't arrive.
  EXPECT_EQ(r.packetCount, e.packets);
  EXPECT_EQ(r.packets.size(), e.packets);
  if (e.upperBound != 0) {
    EXPECT_EQ(r.upperBound, e.upperBound);
  }
  // Holds for every row, including those with an upperBound of 0: a reader that sizes its buffer
  // by the bound must be able to take any packet.
  for (const testing::Packet& p : r.packets) ASSERT_LE(p.bytes.size(), r.upperBound);
  EXPECT_EQ(r.cookie.size(), e.cookieBytes);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTable, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                           // Same renaming as in the stream test, because GoogleTest accepts only
                           // letters, digits and underscores.
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Opens a fixture by way of a file URL. The caller owns the returned file and closes it with
// AudioFileClose. The URL is released as soon as the open returns; the file doesn't depend on it.
// Status is optional, for callers that want the reason of a failure.
AudioFileID openFixture(const std::string& name, OSStatus* status = nullptr) {
  CFURLRef url = layer::foundation::createURL(layer::foundation::fileURLText(fixturePath(name)));
  AudioFileID file = nullptr;
  OSStatus s = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
  CFRelease(url);
  if (status) *status = s;
  return file;
}

// Each kind of failure has its own status: a missing file, a folder, a file whose content is no
// audio, and a URL that is not a file URL.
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
    // Starts as a non-null value that is not a real handle, so the null check below proves that a
    // failed open clears the output.
    AudioFileID file = reinterpret_cast<AudioFileID>(1);
    EXPECT_EQ(AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file), c.status);
    EXPECT_EQ(file, nullptr);
    CFRelease(url);
  }
}

// The folder name holds a space and a bare percent sign, and the file name another space. These
// have to be escaped in a URL and turned back exactly once to reach the real path.
TEST(AudioFileOpen, PercentEscapesInTheURLNameThePath) {
  std::string dir = ::testing::TempDir() + "/with space %";
  // The single quotes keep the shell from splitting the paths at their spaces.
  std::string cmd = "mkdir -p '" + dir + "' && cp '" + fixturePath("wav-u8-mono-8000.wav") + "' '" + dir + "/a b.wav'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  testing::FileRead r = readWithFileService(dir + "/a b.wav");
  EXPECT_EQ(r.status, noErr);
  // The same count the table gives for this fixture, so the copy was read in full.
  EXPECT_EQ(r.packets.size(), 4000u);
}

// Packets here are 4 bytes each and numbered 0 to 22049. The byte and packet counts go in as
// limits and come back as what was read. In the first case 10 bytes hold two whole packets, so 8
// bytes come back and the 2 spare bytes stay unused.
TEST(AudioFileRead, WholePacketsWithinBothLimitsAndNothingAtTheEnd) {
  AudioFileID file = openFixture("wav-s16-stereo-44100.wav");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> buffer(64, 0xEE);
  struct Case {
    SInt64 start;
    UInt32 bytes, packets;
    UInt32 wantBytes, wantPackets;
  } cases[] = {
      {0, 10, 100, 8, 2},     // the byte budget holds two whole packets
      {0, 64, 3, 12, 3},      // the packet limit stops first
      {22049, 64, 10, 4, 1},  // the last packet
      {22050, 64, 10, 0, 0},  // past the end: nothing, no error
      {0, 64, 0, 0, 0},       // no packets asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // Copied for each case because the call overwrites both.
    UInt32 bytes = c.bytes, packets = c.packets;
    EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, c.start, &packets, buffer.data()), noErr);
    EXPECT_EQ(bytes, c.wantBytes);
    EXPECT_EQ(packets, c.wantPackets);
  }
  // A budget of 3 bytes is less than one 4-byte packet. Returning zero packets with noErr would
  // look like the end of the file, and a reading loop would stop early.
  UInt32 bytes = 3, packets = 1;
  EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, 0, &packets, buffer.data()),
            kAudioFileBadPropertySizeError);  // not even one packet fits: an error, not the end
  // Set again, since the call before may have changed them. The budget is now ample, so only the
  // negative start can be refused.
  bytes = 64, packets = 1;
  EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, -1, &packets, buffer.data()),
            kAudioFileInvalidPacketOffsetError);
  EXPECT_EQ(AudioFileClose(file), noErr);
}

TEST(AudioFileProperties, FrameToPacketAndSizes) {
  AudioFileID file = openFixture("wav-s16-stereo-44100.wav");
  ASSERT_NE(file, nullptr);
  AudioFramePacketTranslation t{};
  // Far past the 22050 packets of the file: the translation is plain arithmetic on frames per
  // packet and isn't limited by the length. With one frame a packet, frame 66150 is packet 66150
  // at offset 0.
  t.mFrame = 66150;
  UInt32 size = sizeof t;
  ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFrameToPacket, &size, &t), noErr);
  EXPECT_EQ(t.mPacket, 66150);
  EXPECT_EQ(t.mFrameOffsetInPacket, 0u);
  t.mFrame = -1;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFrameToPacket, &size, &t), kAudioFileInvalidPacketOffsetError);

  // A file without a cookie reports the property as unsupported, not as present with size 0.
  UInt32 cookieSize = 0;
  EXPECT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr),
            kAudioFileUnsupportedPropertyError);
  AudioStreamBasicDescription format;
  // One byte too small for the description: the call fails and doesn't fill in part of it.
  size = sizeof format - 1;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), kAudioFileBadPropertySizeError);
  UInt64 count = 0;
  // The size is a fitting one, so the refusal comes from the unknown property ID.
  size = sizeof count;
  EXPECT_EQ(AudioFileGetProperty(file, fourCharCode("zzzz"), &size, &count), kAudioFileUnsupportedPropertyError);
  AudioFileClose(file);
}

}  // namespace
}  // namespace layer::audio

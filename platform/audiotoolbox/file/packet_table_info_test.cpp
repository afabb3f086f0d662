// kAudioFilePropertyPacketTableInfo: the audio's own length where the
// container declares it, bounded by what the packets hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audiotoolbox/file/audio_file_internal.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace layer::audio {
namespace {

using testing::fixturePath;
using testing::readBytes;

struct Declared {
  const char* file;
  SInt64 valid;
  SInt32 priming;
  SInt32 remainder;
};

void PrintTo(const Declared& d, std::ostream* out) { *out << d.file; }

OSStatus packetTableInfo(const std::vector<uint8_t>& bytes, AudioFilePacketTableInfo& info) {
  AudioFileID file = nullptr;
  OSStatus s = openAudioFile(memorySource(bytes), 0, &file);
  if (s != noErr) return s;
  UInt32 size = sizeof info;
  s = AudioFileGetProperty(file, kAudioFilePropertyPacketTableInfo, &size, &info);
  AudioFileClose(file);
  return s;
}

class DeclaredLengths : public ::testing::TestWithParam<Declared> {};

TEST_P(DeclaredLengths, FromTheFileService) {
  const Declared& d = GetParam();
  AudioFilePacketTableInfo info{};
  ASSERT_EQ(packetTableInfo(readBytes(fixturePath(d.file)), info), noErr);
  EXPECT_EQ(info.mNumberValidFrames, d.valid);
  EXPECT_EQ(info.mPrimingFrames, d.priming);
  EXPECT_EQ(info.mRemainderFrames, d.remainder);
}

// FLAC: STREAMINFO's total, the rest of the last block as remainder; CAF: its
// packet table (ffmpeg writes whole packets as valid); PCM: every frame; MP4:
// the edit list FFmpeg writes (its media time the priming, its duration the
// length: what ffprobe reports), the rest of the packets as remainder.
INSTANTIATE_TEST_SUITE_P(Fixtures, DeclaredLengths,
                         ::testing::Values(Declared{"flac-s16-stereo-44100.flac", 44100, 0, 11 * 4096 - 44100},
                                           Declared{"flac-variable-blocksize-stereo-22050.flac", 22050, 0, 0},
                                           Declared{"caf-alac-mono-44100.caf", 45056, 0, 0},
                                           Declared{"caf-s24be-mono-16000.caf", 4000, 0, 0},
                                           Declared{"wav-s16-stereo-44100.wav", 22050, 0, 0},
                                           Declared{"m4a-aac-stereo-44100-moovlast.m4a", 44100, 1024, 956},
                                           Declared{"m4a-aac-mono-16000-moovfirst.m4a", 16000, 1024, 384},
                                           Declared{"m4a-alac-stereo-44100.m4a", 22050, 0, 6 * 4096 - 22050},
                                           Declared{"mp4-flac-stereo-48000.mp4", 24000, 0, 6 * 4608 - 24000},
                                           Declared{"mp4-mp3-stereo-44100.mp4", 44100, 1105,
                                                    40 * 1152 - 1105 - 44100}));

TEST(PacketTableInfo, UnknownWhereTheContainerDoesNotDeclareIt) {
  AudioFilePacketTableInfo info{};
  EXPECT_EQ(packetTableInfo(readBytes(fixturePath("adts-aac-stereo-44100.aac")), info),
            kAudioFileStreamError_ValueUnknown);
}

// A STREAMINFO that claims more frames than the file's packets hold gets the packets' count.
TEST(PacketTableInfo, AClaimBeyondThePacketsIsBoundedByThem) {
  std::vector<uint8_t> flac = readBytes(fixturePath("flac-s16-stereo-44100.flac"));
  // Total samples: the low 36 bits of STREAMINFO bytes 13..17 (after "fLaC" and a 4-byte block header).
  const size_t at = 8 + 13;
  flac[at] |= 0x0F;
  for (size_t i = 1; i <= 4; ++i) flac[at + i] = 0xFF;
  AudioFilePacketTableInfo info{};
  ASSERT_EQ(packetTableInfo(flac, info), noErr);
  EXPECT_EQ(info.mNumberValidFrames, 11 * 4096);
  EXPECT_EQ(info.mRemainderFrames, 0);
}

}  // namespace
}  // namespace layer::audio

/*
 * Checks deriveValues by running it over a table of stream descriptions and packet counts and
 * comparing the result with figures worked out by hand. The rows cover constant and variable
 * packets, both byte orders, division by zero frames and a bit rate too large for its field. A
 * separate test checks the frame count, which the table leaves out.
 */
#include "pelquor/probe/derived_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

AudioStreamBasicDescription format(UInt32 formatID, UInt32 flags, UInt32 bytesPerPacket, UInt32 framesPerPacket,
                                   Float64 sampleRate = 44100) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = sampleRate;
  f.mFormatID = formatID;
  f.mFormatFlags = flags;
  f.mBytesPerPacket = bytesPerPacket;
  f.mFramesPerPacket = framesPerPacket;
  return f;
}

struct Case {
  const char* name;
  AudioStreamBasicDescription format;
  UInt64 packets;
  SInt64 durationMillis;
  // A NaN here cannot be matched with ==, so the loop tests for it by isnan.
  float frameRate;  // NaN: expect NaN
  SInt32 bitRate;
  bool variableBitRate;
  bool bigEndian;
};

constexpr UInt32 kSignedPacked = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
const float kInf = INFINITY;
const float kNaN = NAN;

TEST(DeriveValues, Table) {
  // Worked row: 689 packets of 64 frames are 44096 frames, which at 44100 Hz last 999.9 ms, cut to
  // 999; 44100 / 64 gives 689.0625 packets a second, and times 34 bytes and 8 bits that is 187425.
  const Case cases[] = {
      {"16-bit stereo PCM, 10 s", format(kAudioFormatLinearPCM, kSignedPacked, 4, 1), 441000, 10000, 44100.0f, 1411200,
       false, false},
      {"34-byte packets of 64 frames", format(kAudioFormatAppleIMA4, 0, 34, 64), 689, 999, 689.0625f, 187425, false,
       false},
      {"variable packet sizes", format(kAudioFormatMPEG4AAC, 0, 0, 1024), 431, 10007, 44100.0f / 1024, -1, true, false},
      {"frames per packet vary", format(kAudioFormatMPEG4AAC, 0, 0, 0), 100, 0, kInf, -1, true, false},
      {"frames per packet vary, no packets", format(kAudioFormatMPEG4AAC, 0, 0, 0), 0, 0, kNaN, -1, true, false},
      {"big-endian PCM", format(kAudioFormatLinearPCM, kSignedPacked | kAudioFormatFlagIsBigEndian, 4, 1), 44100, 1000,
       44100.0f, 1411200, false, true},
      {"big-endian flag on a compressed format", format(kAudioFormatMPEGLayer3, kAudioFormatFlagIsBigEndian, 0, 1152),
       0, 0, kNaN, -1, true, false},
      {"bytes fixed, frames vary", format(kAudioFormatLinearPCM, kSignedPacked, 4, 0), 10, 0, kInf, -1, true, false},
      {"bit rate beyond 32 bits saturates", format(kAudioFormatLinearPCM, kSignedPacked, 0xFFFFFFFF, 1, 192000), 1, 0,
       192000.0f, 0x7FFFFFFF, false, false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    const pelquor::DerivedValues v = pelquor::deriveValues(c.format, c.packets);
    EXPECT_EQ(v.durationMillis, c.durationMillis);
    if (std::isnan(c.frameRate))
      EXPECT_TRUE(std::isnan(v.frameRate)) << v.frameRate;
    else
      EXPECT_EQ(v.frameRate, c.frameRate);
    EXPECT_EQ(v.bitRate, c.bitRate);
    EXPECT_EQ(v.variableBitRate, c.variableBitRate);
    EXPECT_EQ(v.bigEndian, c.bigEndian);
  }
}

// 431 x 1024 = 441344; with 0 frames per packet the product is 0 whatever the packet count.
TEST(DeriveValues, FramesAreFramesPerPacketTimesPackets) {
  EXPECT_EQ(pelquor::deriveValues(format(kAudioFormatMPEG4AAC, 0, 0, 1024), 431).frames, 441344u);
  EXPECT_EQ(pelquor::deriveValues(format(kAudioFormatMPEG4AAC, 0, 0, 0), 431).frames, 0u);
}

}  // namespace

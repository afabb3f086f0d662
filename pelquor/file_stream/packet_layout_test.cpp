/*
 * Checks the packet layout table by table row, with constant and varying packet sizes on both
 * sides of the 32768-byte read size.
 */
#include "pelquor/file_stream/packet_layout.h"

#include <gtest/gtest.h>

#include "platform/audiotoolbox/audio_file.h"

namespace {

struct Case {
  const char* name;
  UInt32 bytesPerPacket, upperBound;
  OSStatus status;
  UInt32 maxPacketSize, packetsPerRead;
};

TEST(PacketLayout, Table) {
  // The division rounds down, so 32768 / 1536 gives 21; for 79292 it gives 0, which is raised to
  // 1. The last row expects 0 packets because the layout returns before dividing.
  const Case cases[] = {
      {"16-bit stereo PCM", 4, 0, noErr, 4, 8192},
      {"constant size wins over the bound", 4, 9999, noErr, 4, 8192},
      {"variable, bound 1536", 0, 1536, noErr, 1536, 21},
      {"variable, bound exactly the read size", 0, 32768, noErr, 32768, 1},
      {"variable, bound above the read size", 0, 79292, noErr, 79292, 1},
      {"constant packets above the read size", 40000, 0, noErr, 40000, 1},
      {"variable, bound 0", 0, 0, kAudioFileInvalidFileError, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pelquor::PacketLayout layout = pelquor::packetLayout(c.bytesPerPacket, c.upperBound);
    EXPECT_EQ(layout.status, c.status);
    EXPECT_EQ(layout.maxPacketSize, c.maxPacketSize);
    EXPECT_EQ(layout.packetsPerRead, c.packetsPerRead);
  }
}

}  // namespace

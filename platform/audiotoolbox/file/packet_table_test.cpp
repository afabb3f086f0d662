/*
 * Builds two tables by hand, one of variable-size packets with varying frame counts and one
 * constant run, seals them, and checks lookups and memory use against values worked out from the
 * same pattern.
 */
#include "platform/audiotoolbox/file/packet_table.h"

#include <gtest/gtest.h>

namespace layer::audio {
namespace {

TEST(PacketTable, FrameLookupsWhenFramesPerPacketVary) {
  PacketTable table;
  // 1000 packets alternating 576 and 2304 frames, so lookups cross checkpoints.
  uint64_t offset = 0;
  for (int i = 0; i < 1000; ++i) {
    table.addPacket(offset, 100 + i, i % 2 ? 2304 : 576);
    offset += 100 + i;
  }
  table.seal();
  ASSERT_EQ(table.count(), 1000u);
  EXPECT_EQ(table.totalFrames(), 500u * (576 + 2304));
  // Each pair of packets holds 2880 frames. Frame 2880 * 300 + 577 lies past 300 pairs (600
  // packets) and the 576 frames of packet 600, so it is frame 1 of packet 601.
  struct Case {
    uint64_t frame, packet;
    uint32_t inPacket;
  } cases[] = {{0, 0, 0},
               {575, 0, 575},
               {576, 1, 0},
               {2880, 2, 0},
               {2880 * 300 + 577, 601, 1},
               {500u * 2880 - 1, 999, 2303},
               {500u * 2880, 1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    uint64_t packet;
    uint32_t inPacket;
    table.frameToPacket(c.frame, packet, inPacket);
    EXPECT_EQ(packet, c.packet);
    EXPECT_EQ(inPacket, c.inPacket);
    if (c.packet < 1000) {
      EXPECT_EQ(table.packetToFrame(c.packet) + c.inPacket, c.frame);
    }
  }
  // Offset and size take 12 bytes per packet and the frame count 4; the spare 64 leave room for
  // the checkpoints.
  EXPECT_LE(table.memoryBytes(), 16u * table.count() + 64);
}

TEST(PacketTable, ConstantRunsNeedNoEntries) {
  PacketTable table;
  table.addConstantRun(44, 4, 1ull << 40);
  table.seal();
  EXPECT_EQ(table.count(), 1ull << 40);
  EXPECT_EQ(table.at((1ull << 40) - 1).offset, 44 + 4 * ((1ull << 40) - 1));
  EXPECT_EQ(table.memoryBytes(), 0u);
}

}  // namespace
}  // namespace layer::audio

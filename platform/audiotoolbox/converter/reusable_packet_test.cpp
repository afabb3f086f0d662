/*
 * Checks when ReusablePacket keeps its buffer and when it must take another, with an extra buffer
 * reference standing in for a decoder that holds on to a packet. Each fill is checked for its
 * contents, and the zero padding is checked where stale bytes or growth could spoil it.
 */
#include "platform/audiotoolbox/converter/reusable_packet.h"

#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavcodec/defs.h>
}

namespace audiotoolbox::converter {
namespace {

std::vector<uint8_t> bytes(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

// Reads past packet.size on purpose: the buffer is allocated with room for the padding, so these
// bytes exist.
bool paddingIsZero(const AVPacket& packet) {
  for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) {
    if (packet.data[packet.size + i] != 0) return false;
  }
  return true;
}

TEST(ReusablePacket, ReusesItsBufferUnlessTheDecoderStillHoldsIt) {
  ReusablePacket reusable;
  const std::vector<uint8_t> first = bytes(700, 0xA1);
  const AVPacket* packet = reusable.fill(first.data(), first.size());
  ASSERT_NE(packet, nullptr);
  // The underlying AVBuffer is remembered, not the AVBufferRef, because separate references to the
  // same storage have different AVBufferRef addresses.
  const AVBuffer* buffer = packet->buf->buffer;
  EXPECT_EQ(packet->size, 700);
  EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), first);
  EXPECT_TRUE(paddingIsZero(*packet));

  // A smaller packet goes into the same buffer, with fresh zero padding over
  // the last packet's bytes.
  const std::vector<uint8_t> second = bytes(300, 0xB2);
  packet = reusable.fill(second.data(), second.size());
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->buf->buffer, buffer);
  EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), second);
  // Bytes from 300 onward held 0xA1 from the first packet, so this fails if the padding is not
  // cleared on each fill.
  EXPECT_TRUE(paddingIsZero(*packet));

  // A decoder that keeps the packet holds a reference: the next packet must
  // not overwrite it.
  AVBufferRef* held = av_buffer_ref(packet->buf);
  ASSERT_NE(held, nullptr);
  const std::vector<uint8_t> third = bytes(300, 0xC3);
  // The extra reference makes the buffer non-writable, so fill must allocate although 300 bytes
  // would fit.
  packet = reusable.fill(third.data(), third.size());
  ASSERT_NE(packet, nullptr);
  EXPECT_NE(packet->buf->buffer, held->buffer);
  EXPECT_EQ(std::vector<uint8_t>(held->data, held->data + second.size()), second);
  EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), third);
  // The replacement takes the old capacity, not just what 300 bytes need; the 700-byte fill below
  // relies on this to fit without another allocation.
  EXPECT_GE(packet->buf->size, 700u + AV_INPUT_BUFFER_PADDING_SIZE) << "keeps the room it had";
  // The object gave up its own reference when it moved on, so this releases the old storage.
  av_buffer_unref(&held);

  // Once let go, the new buffer is the one reused.
  const AVBuffer* current = packet->buf->buffer;
  packet = reusable.fill(first.data(), first.size());
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->buf->buffer, current);
}

TEST(ReusablePacket, GrowsForLargerPacketsAndRefusesEmptyOnes) {
  ReusablePacket reusable;
  // An empty packet is refused before the data pointer is read, and the object remains usable for
  // the fills that follow.
  EXPECT_EQ(reusable.fill(nullptr, 0), nullptr);
  const std::vector<uint8_t> small = bytes(100, 1);
  ASSERT_NE(reusable.fill(small.data(), small.size()), nullptr);
  const std::vector<uint8_t> large = bytes(5000, 2);
  // Doubling the old capacity is not enough for 5000 bytes, so the size needed decides the
  // allocation.
  const AVPacket* packet = reusable.fill(large.data(), large.size());
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->size, 5000);
  EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), large);
  EXPECT_TRUE(paddingIsZero(*packet));
  EXPECT_GE(packet->buf->size, large.size() + AV_INPUT_BUFFER_PADDING_SIZE);
}

}  // namespace
}  // namespace audiotoolbox::converter

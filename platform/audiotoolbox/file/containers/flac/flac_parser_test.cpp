// The end of a FLAC file's last frame, which no next header marks: only the
// frame's CRC-16 tells it, and the frame's own bytes can bring that CRC to 0
// before the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audiotoolbox/file/shared/flac_metadata.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace layer::audio {
namespace {

using Bytes = std::vector<uint8_t>;

uint8_t crc8(const Bytes& bytes) {
  uint8_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

void appendBe16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

constexpr uint32_t kBlockFrames = 16;

// "fLaC" and a STREAMINFO of 16-frame blocks, mono, 16 bits, 44.1 kHz.
Bytes streamHeader(uint64_t totalFrames) {
  Bytes out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  appendBe16(out, kBlockFrames);
  appendBe16(out, kBlockFrames);
  out.insert(out.end(), 6, 0);  // frame sizes unknown
  const uint64_t packed = uint64_t{44100} << 44 | uint64_t{15} << 36 | totalFrames;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(packed >> shift));
  out.insert(out.end(), 16, 0);  // no MD5
  return out;
}

// Frame `number` holding its samples verbatim. With `zeroCrcAfter`, the sample
// at that index is chosen so that the CRC-16 over the frame so far is 0 there.
Bytes frame(uint8_t number, std::vector<uint16_t> samples, int zeroCrcAfter = -1) {
  Bytes out = {0xFF, 0xF8, 0x69, 0x08, number, static_cast<uint8_t>(samples.size() - 1)};
  out.push_back(crc8(out));
  out.push_back(0x02);  // a verbatim subframe
  for (size_t i = 0; i < samples.size(); ++i) {
    appendBe16(out, static_cast<int>(i) == zeroCrcAfter ? flacCrc16(out.data(), out.size()) : samples[i]);
  }
  appendBe16(out, flacCrc16(out.data(), out.size()));
  return out;
}

std::string writeTemporary(const Bytes& bytes) {
  static int files = 0;
  std::string path = ::testing::TempDir() + "/flac-last-frame-" + std::to_string(++files) + ".flac";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

TEST(FlacParser, TheLastFrameEndsAtTheEndOfItsBytesNotWhereItsCrcFirstReadsZero) {
  const Bytes first = frame(0, std::vector<uint16_t>(kBlockFrames, 0x0101));
  const Bytes last = frame(1, std::vector<uint16_t>(12, 0x0202), 4);
  ASSERT_EQ(flacCrc16(last.data(), 8 + 2 * 5), 0);  // the trap: a zero CRC inside the frame

  Bytes id3v1(128, ' ');
  id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
  for (const Bytes& trailer : {Bytes{}, id3v1}) {
    SCOPED_TRACE(trailer.size());
    Bytes file = streamHeader(kBlockFrames + 12);
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), last.begin(), last.end());
    file.insert(file.end(), trailer.begin(), trailer.end());

    testing::FileRead read = testing::readWithFileService(writeTemporary(file));
    ASSERT_EQ(read.status, noErr);
    ASSERT_EQ(read.packets.size(), 2u);
    EXPECT_EQ(read.packets[0].bytes, first);
    EXPECT_EQ(read.packets[1].bytes, last);

    testing::StreamRead streamed = testing::readWithStreamService(file, [&] { return file.size(); });
    ASSERT_EQ(streamed.status, noErr);
    ASSERT_EQ(streamed.packets.size(), 2u);
    EXPECT_EQ(streamed.packets[1].bytes, last);
  }
}

}  // namespace
}  // namespace layer::audio

// The stream service against the file service: for every fixture, the same
// bytes pushed in one chunk, in random chunk sizes and one byte at a time give
// the same property calls and the same packets as reading the file.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/audiotoolbox/audio_file_stream.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace layer::audio {
namespace {

using testing::fixturePath;

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(fixturePath("").c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name[0] == '.' || name.find('.') == std::string::npos || name.ends_with(".py") || name.ends_with(".md")) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class ChunkingInvariance : public ::testing::TestWithParam<std::string> {};

TEST_P(ChunkingInvariance, SamePropertiesAndPacketsAsTheFileService) {
  const std::string path = fixturePath(GetParam());
  testing::FileRead file = testing::readWithFileService(path);
  std::vector<uint8_t> bytes = testing::readBytes(path);
  ASSERT_FALSE(bytes.empty());

  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> sizes(1, 3000);
  testing::StreamRead whole = testing::readWithStreamService(bytes, [&] { return bytes.size(); });
  testing::StreamRead randomChunks = testing::readWithStreamService(bytes, [&] { return sizes(random); });
  testing::StreamRead bytewise = testing::readWithStreamService(bytes, [] { return size_t{1}; });

  for (const testing::StreamRead* s : {&randomChunks, &bytewise}) {
    EXPECT_EQ(s->status, whole.status);
    EXPECT_EQ(s->properties, whole.properties);
    EXPECT_EQ(s->packets, whole.packets);
    EXPECT_EQ(s->cookie, whole.cookie);
    EXPECT_EQ(0, memcmp(&s->format, &whole.format, sizeof whole.format));
  }
  if (whole.status == kAudioFileStreamError_NotOptimized || file.status != noErr) {
    return;  // the stream cannot serve this layout (the file service can), or the file is bad
  }
  ASSERT_EQ(whole.status, noErr);
  EXPECT_EQ(0, memcmp(&whole.format, &file.format, sizeof file.format));
  EXPECT_EQ(whole.cookie, file.cookie);
  ASSERT_EQ(whole.packets.size(), file.packets.size());
  EXPECT_TRUE(whole.packets == file.packets);
  bool constant = file.format.mBytesPerPacket != 0;
  EXPECT_EQ(whole.callbacksWithDescriptions == 0, constant);
  EXPECT_EQ(whole.callbacksWithoutDescriptions == 0, !constant || file.packets.empty());
  ASSERT_FALSE(whole.properties.empty());
  EXPECT_EQ(whole.properties.back(), kAudioFileStreamProperty_ReadyToProducePackets);
  if (whole.packetCountKnown && GetParam().rfind("bad-", 0) != 0) {
    EXPECT_EQ(whole.packetCount, file.packetCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChunkingInvariance, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace layer::audio

// The packets the file service finds against those FFmpeg's demuxers find in
// the same files (ffprobe -show_packets, sizes in order). Where the two define
// a packet differently the table says how to line them up.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace layer::audio {
namespace {

using testing::fixturePath;

std::vector<uint32_t> ffprobeSizes(const std::string& path) {
  std::string command = "ffprobe -v quiet -select_streams a:0 -show_entries packet=size -of csv=p=0 '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<uint32_t> sizes;
  if (!pipe) return sizes;
  // One size a line; packets with side data add separators, so take every number.
  std::string text;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe.get())) text.append(chunk, n);
  uint32_t value = 0;
  bool inNumber = false;
  for (char ch : text + "\n") {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<uint32_t>(ch - '0');
      inNumber = true;
    } else if (inNumber) {
      sizes.push_back(value);
      value = 0;
      inNumber = false;
    }
  }
  return sizes;
}

struct Case {
  const char* file;
  uint32_t headerBytesPerPacket;  // FFmpeg's packets keep a header the service strips (ADTS)
};

class FfprobeCrossCheck : public ::testing::TestWithParam<Case> {};

TEST_P(FfprobeCrossCheck, SamePacketSizesInOrder) {
  const Case& c = GetParam();
  std::vector<uint32_t> theirs = ffprobeSizes(fixturePath(c.file));
  ASSERT_FALSE(theirs.empty()) << "ffprobe found no packets";
  testing::FileRead ours = testing::readWithFileService(fixturePath(c.file));
  ASSERT_EQ(ours.status, noErr);
  std::vector<uint32_t> mine;
  if (ours.format.mBytesPerPacket != 0) {
    // Constant-size packets: FFmpeg groups frames into packets of its own size; compare the bytes.
    uint64_t total = 0;
    for (uint32_t s : theirs) total += s;
    EXPECT_EQ(total, uint64_t{ours.packets.size()} * ours.format.mBytesPerPacket);
    return;
  }
  for (const testing::Packet& p : ours.packets)
    mine.push_back(static_cast<uint32_t>(p.bytes.size()) + c.headerBytesPerPacket);
  EXPECT_EQ(mine, theirs);
}

const Case kCases[] = {
    {"wav-s16-stereo-44100.wav", 0},         {"wav-ulaw-mono-8000.wav", 0},
    {"mp3-cbr128-stereo-44100-info.mp3", 0}, {"mp3-cbr96-stereo-32000-noxing.mp3", 0},
    {"mp3-vbr-stereo-44100-xing.mp3", 0},    {"mp3-vbr-stereo-48000-noxing.mp3", 0},
    {"mp3-mpeg2-mono-22050.mp3", 0},         {"mp3-mpeg25-mono-8000.mp3", 0},
    {"mp3-id3v2-id3v1-stereo-44100.mp3", 0}, {"mp2-stereo-48000.mp2", 0},
    {"mp2-mpeg2-mono-22050.mp2", 0},         {"adts-aac-stereo-44100.aac", 7},
    {"adts-aac-mono-16000.aac", 7},          {"m4a-aac-stereo-44100-moovlast.m4a", 0},
    {"m4a-aac-mono-16000-moovfirst.m4a", 0}, {"m4a-alac-stereo-44100.m4a", 0},
    {"mp4-flac-stereo-48000.mp4", 0},        {"mp4-mp3-stereo-44100.mp4", 0},
    {"aiff-s16-stereo-44100.aiff", 0},       {"aifc-ulaw-mono-8000.aifc", 0},
    {"caf-s16le-stereo-44100.caf", 0},       {"caf-alac-mono-44100.caf", 0},
    {"caf-aac-stereo-44100.caf", 0},         {"flac-s16-stereo-44100.flac", 0},
    {"flac-s24-mono-16000.flac", 0},         {"flac-variable-blocksize-stereo-22050.flac", 0},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.file; }

INSTANTIATE_TEST_SUITE_P(Fixtures, FfprobeCrossCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace layer::audio

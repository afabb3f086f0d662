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

// Builds the test list from the folder, so a new fixture is covered without an edit here. Names
// without a dot are skipped, which leaves out subfolders such as fuzz-regressions and the
// make-fixtures entry. The damaged "bad-" files stay in. A folder that can't be opened gives an
// empty list.
std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(fixturePath("").c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name[0] == '.' || name.find('.') == std::string::npos || name.ends_with(".py") || name.ends_with(".md"))
      continue;
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the order of the tests the same between machines.
  std::sort(names.begin(), names.end());
  return names;
}

class ChunkingInvariance : public ::testing::TestWithParam<std::string> {};

// Two comparisons in turn: the three chunkings against each other, which must hold for damaged
// files too, then the one-chunk run against the file service, which is made only when both can
// read the file.
TEST_P(ChunkingInvariance, SamePropertiesAndPacketsAsTheFileService) {
  const std::string path = fixturePath(GetParam());
  testing::FileRead file = testing::readWithFileService(path);
  std::vector<uint8_t> bytes = testing::readBytes(path);
  ASSERT_FALSE(bytes.empty());

  // A fixed seed, so a failing run of chunk sizes can be repeated.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> sizes(1, 3000);
  testing::StreamRead whole = testing::readWithStreamService(bytes, [&] { return bytes.size(); });
  testing::StreamRead randomChunks = testing::readWithStreamService(bytes, [&] { return sizes(random); });
  testing::StreamRead bytewise = testing::readWithStreamService(bytes, [] { return size_t{1}; });

  // The one-chunk run is the reference. Status is compared like the rest, so an error must also
  // not depend on where the chunks are cut.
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
  // Sizes first, so a mismatch shows two numbers. The contents are then compared inside
  // EXPECT_TRUE, which keeps a failure from printing the packets themselves.
  ASSERT_EQ(whole.packets.size(), file.packets.size());
  EXPECT_TRUE(whole.packets == file.packets);
  // A nonzero mBytesPerPacket means that all packets have one size and need no descriptions. Such
  // a file must give no callbacks with descriptions, and at least one without if it has packets.
  // For a variable format it is the other way round: at least one with, none without.
  bool constant = file.format.mBytesPerPacket != 0;
  EXPECT_EQ(whole.callbacksWithDescriptions == 0, constant);
  EXPECT_EQ(whole.callbacksWithoutDescriptions == 0, !constant || file.packets.empty());
  ASSERT_FALSE(whole.properties.empty());
  // Ready must come last: a client takes it as the sign that the properties it needs to set up
  // decoding have been announced.
  EXPECT_EQ(whole.properties.back(), kAudioFileStreamProperty_ReadyToProducePackets);
  // The rfind test is true for names that don't start with "bad-". A damaged file is left out
  // because the count in its header may differ from what the file still holds.
  if (whole.packetCountKnown && GetParam().rfind("bad-", 0) != 0) {
    EXPECT_EQ(whole.packetCount, file.packetCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChunkingInvariance, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "wav-u8-mono-8000.wav" becomes "wav_u8_mono_8000_wav". Names must
                           // stay unique after this, so two fixtures can't differ in punctuation
                           // alone.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace layer::audio

namespace layer::audio {
namespace {

// The answer depends on the header and not on the container: the two MP3 files differ, and so do
// the two FLAC files. The whole file is pushed in one call, so a count that stays unknown is not
// due to bytes still to come.
TEST(AudioFileStream, PacketCountOnlyWhenTheHeaderTellsIt) {
  const std::pair<const char*, bool> cases[] = {
      {"wav-s16-stereo-44100.wav", true},      {"aiff-s16-stereo-44100.aiff", true},
      {"mp3-vbr-stereo-44100-xing.mp3", true}, {"mp3-vbr-stereo-48000-noxing.mp3", false},
      {"adts-aac-stereo-44100.aac", false},    {"m4a-aac-mono-16000-moovfirst.m4a", true},
      {"flac-s16-stereo-44100.flac", true},    {"flac-variable-blocksize-stereo-22050.flac", false},
      {"caf-aac-stereo-44100.caf", true},
  };
  for (const auto& [file, known] : cases) {
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes = testing::readBytes(fixturePath(file));
    testing::StreamRead r = testing::readWithStreamService(bytes, [&] { return bytes.size(); });
    EXPECT_EQ(r.packetCountKnown, known);
  }
}

// Covers how the type is decided: a wrong hint gives way to the content, too few bytes are no
// error, an unknown hint is refused at open, and a hint of 0 leaves the choice to the bytes.
TEST(AudioFileStream, ContentDecidesOverTheHintAndShortHeadersWait) {
  std::vector<uint8_t> mp3 = testing::readBytes(fixturePath("mp3-cbr128-stereo-44100-info.mp3"));
  testing::StreamRead r = testing::readWithStreamService(
      mp3, [&] { return mp3.size(); }, kAudioFileWAVEType);
  EXPECT_EQ(r.status, noErr);
  EXPECT_EQ(r.format.mFormatID, kAudioFormatMPEGLayer3);

  // Ten bytes of a WAV header: no error, no format yet.
  std::vector<uint8_t> wav = testing::readBytes(fixturePath("wav-s16-stereo-44100.wav"));
  // Ten bytes are "RIFF", the 4-byte size and the first two letters of "WAVE", so the type can't
  // be settled yet.
  wav.resize(10);
  testing::StreamRead partial = testing::readWithStreamService(wav, [&] { return wav.size(); });
  EXPECT_EQ(partial.status, noErr);
  EXPECT_TRUE(partial.properties.empty());

  AudioFileStreamID stream = nullptr;
  // Open refuses null callbacks, so these do nothing. They capture nothing, which lets them
  // convert to plain function pointers.
  auto ignoreProperty = [](void*, AudioFileStreamID, AudioFileStreamPropertyID, AudioFileStreamPropertyFlags*) {};
  auto ignorePackets = [](void*, UInt32, UInt32, const void*, AudioStreamPacketDescription*) {};
  EXPECT_EQ(AudioFileStreamOpen(nullptr, ignoreProperty, ignorePackets, fourCharCode("zzzz"), &stream),
            kAudioFileStreamError_UnsupportedFileType);
  ASSERT_EQ(AudioFileStreamOpen(nullptr, ignoreProperty, ignorePackets, 0, &stream), noErr);
  AudioStreamBasicDescription format;
  UInt32 size = sizeof format;
  // No bytes have been pushed yet. The property is a supported one whose value isn't known, which
  // has its own status.
  EXPECT_EQ(AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat, &size, &format),
            kAudioFileStreamError_ValueUnknown);
  const char garbage[] = "this is not audio at all, and no container either; just words....";
  EXPECT_EQ(AudioFileStreamParseBytes(stream, sizeof garbage, garbage, 0), noErr);  // still waiting to decide
  // A stream that hasn't settled on a format can still be closed.
  EXPECT_EQ(AudioFileStreamClose(stream), noErr);
}

}  // namespace
}  // namespace layer::audio

// Truncated, corrupt and hostile input: a status or fewer packets, never a
// crash, a hang, a read out of bounds or an allocation a header alone sizes.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/audio_file_stream.h"
#include "platform/audiotoolbox/file/audio_file_internal.h"
#include "platform/audiotoolbox/file/shared/mpeg4_descriptors.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace layer::audio {
namespace {

using testing::fixturePath;

// What must be left of a fixture that was cut short.
struct Truncated {
  const char* file;
  OSStatus status;
  size_t packets;  // whole packets left; the cut one is dropped
};

// A cut in the audio is no error; the file opens with fewer packets. For the WAV file, 50001 bytes
// less a 44-byte header leave 49957, which is 12489 packets of 4 bytes and one stray byte that is
// dropped. In the last M4A file the cut took the table needed to find the packets, so the open
// itself fails.
TEST(BadInput, TruncatedFilesKeepTheirWholePackets) {
  const Truncated cases[] = {
      {"bad-truncated-wav.wav", noErr, (50001 - 44) / 4},
      {"bad-truncated-mp3.mp3", noErr, 24},
      {"bad-truncated-adts.aac", noErr, 18},
      {"bad-truncated-flac.flac", noErr, 1},
      {"bad-truncated-caf.caf", noErr, 21},
      {"bad-truncated-m4a-moovfirst.m4a", noErr, 7},
      {"bad-truncated-m4a-moovlast.m4a", kAudioFileInvalidFileError, 0},  // the sample table is gone
  };
  for (const Truncated& c : cases) {
    SCOPED_TRACE(c.file);
    testing::FileRead r = testing::readWithFileService(fixturePath(c.file));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.packets.size(), c.packets);
  }
}

// Each damaged file is compared with the intact one it was made from.
TEST(BadInput, GarbageInsideTheAudioIsSteppedOver) {
  const std::pair<const char*, const char*> cases[] = {
      {"bad-garbage-mp3.mp3", "mp3-cbr128-stereo-44100-info.mp3"},
      {"bad-garbage-adts.aac", "adts-aac-stereo-44100.aac"},
      {"bad-garbage-flac.flac", "flac-s16-stereo-44100.flac"},
  };
  for (const auto& [bad, good] : cases) {
    SCOPED_TRACE(bad);
    testing::FileRead damaged = testing::readWithFileService(fixturePath(bad));
    testing::FileRead intact = testing::readWithFileService(fixturePath(good));
    ASSERT_EQ(damaged.status, noErr);
    // At most the frames the garbage hit are lost; every packet after it is found again.
    EXPECT_GE(damaged.packets.size() + 2, intact.packets.size());
    // The other side of the limit: garbage must not be taken for extra packets. The last packet
    // must also match, which shows that the reader found its place again after the damage.
    EXPECT_LE(damaged.packets.size(), intact.packets.size());
    EXPECT_EQ(damaged.packets.back(), intact.packets.back());
  }
}

// Joins the parts of a hand-made file. A plain literal ends at its first zero byte when turned
// into a view, so parts with zeros inside are passed as std::string with a length. The views may
// point at temporaries, which live until the call ends; their bytes are copied here.
std::vector<uint8_t> bytes(std::initializer_list<std::string_view> parts) {
  std::vector<uint8_t> out;
  for (std::string_view p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Each char() keeps the low 8 bits, so le32(16) gives the bytes 10 00 00 00 and be32(16) gives 00
// 00 00 10. RIFF files need the first order; AIFF, CAF and MP4 need the second.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
// Body of a "fmt " chunk with its size in front, so it goes straight after the chunk ID. It says
// PCM, 2 channels, 44100 Hz, 4 bytes a frame and 16 bits; 176400 is 44100 x 4 bytes a second.
const std::string kPcmFormat =
    le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(176400) + std::string("\x04\x00\x10\x00", 4);

struct Hostile {
  const char* name;
  std::vector<uint8_t> data;
  OSStatus fileStatus;  // noErr: opens, with no more packets than the bytes hold
};

// Small inputs whose headers claim far more than the bytes behind them, or break the order or the
// values a format needs. Each one names the status that opening it as a file must give.
std::vector<Hostile> hostileCases() {
  // A sample entry of 36 bytes, the size it states: 4 + 4 + 8 + 8 + 8 + 4. The rate is 16.16 fixed
  // point, hence the shift; the u suffix matters because 44100 << 16 doesn't fit a signed 32-bit
  // int.
  std::string stsdEntry = be32(36) + "mp4a" + std::string(8, '\0') + std::string(8, '\0') +
                          std::string("\x00\x02\x00\x10\x00\x00\x00\x00", 8) + be32(44100u << 16);
  // Where noErr is expected, the claim is cut down to what is there: the oversized WAV data chunk
  // has 10 bytes behind it, room for two 4-byte packets. The CAF packet table claims 2^62 packets
  // with 2 bytes of table, so it is refused. In the MP4 case a 32-bit size of 1 means that the
  // real size follows in 64 bits, here 2^40.
  return {
      {"empty", {}, kAudioFileUnsupportedFileTypeError},
      {"riff header only", bytes({"RIFF", le32(4), "WAVE"}), kAudioFileInvalidFileError},
      {"wav data larger than the file",
       bytes({"RIFF", le32(0xFFFFFFF0), "WAVE", "fmt ", kPcmFormat, "data", le32(0x7FFFFFF0), std::string(10, 'x')}),
       noErr},
      {"wav fmt chunk of 4 GB", bytes({"RIFF", le32(100), "WAVE", "fmt ", le32(0xFFFFFFF0)}),
       kAudioFileInvalidChunkError},
      {"wav zero channels",
       bytes({"RIFF", le32(100), "WAVE", "fmt ", le32(16),
              std::string("\x01\x00\x00\x00", 4) + le32(44100) + le32(0) + std::string("\x00\x00\x10\x00", 4), "data",
              le32(4), "abcd"}),
       kAudioFileUnsupportedDataFormatError},
      {"wav data before fmt", bytes({"RIFF", le32(100), "WAVE", "data", le32(8), "abcdefgh", "fmt ", kPcmFormat}),
       noErr},
      {"aiff comm claims 4 G frames",
       bytes({"FORM", be32(100), "AIFF", "COMM", be32(18),
              std::string("\x00\x02\xFF\xFF\xFF\xFF\x00\x10", 8) +
                  std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10),
              "SSND", be32(0xFFFFFFF0), be32(0), be32(0), "abcd"}),
       noErr},
      {"caf pakt claims 2^62 packets",
       bytes({"caff",
              std::string("\x00\x01\x00\x00", 4),
              "desc",
              be64(32),
              be64(0x40E5888000000000ull),
              "aac ",
              be32(0),
              be32(0),
              be32(1024),
              be32(2),
              be32(0),
              "pakt",
              be64(24 + 2),
              be64(1ull << 62),
              be64(0),
              be32(0),
              be32(0),
              "\x05\x05",
              "data",
              be64(14),
              be32(0),
              "abcdefghij"}),
       kAudioFileInvalidChunkError},
      {"caf chunk of negative size", bytes({"caff", std::string("\x00\x01\x00\x00", 4), "desc", be64(-5)}),
       kAudioFileInvalidChunkError},
      {"mp4 moov of 2^40 bytes", bytes({be32(1), "moov", be64(1ull << 40), std::string(32, '\0')}),
       kAudioFileInvalidFileError},
      {"mp4 stsz claims 2^32-1 sizes",
       bytes({be32(8 + 8 + 8 + 8 + 8 + 8 + 8 + 16 + 52 + 20 + 16 + 16),
              "moov",
              be32(8 + 8 + 8 + 8 + 8 + 8 + 16 + 52 + 20 + 16 + 16),
              "trak",
              be32(8 + 8 + 8 + 8 + 8 + 16 + 52 + 20 + 16 + 16),
              "mdia",
              be32(8 + 16),
              "hdlr",
              be32(0),
              be32(0),
              "soun",
              be32(0),
              be32(8 + 8 + 8 + 16 + 52 + 20 + 16 + 16 - 24),
              "minf",
              be32(8 + 16 + 52 + 20 + 16 + 16 - 24 + 8 - 8),
              "stbl",
              be32(16 + 36),
              "stsd",
              be32(0),
              be32(1),
              stsdEntry,
              be32(20),
              "stsz",
              be32(0),
              be32(0),
              be32(0xFFFFFFFF),
              be32(16),
              "stsc",
              be32(0),
              be32(0),
              be32(16),
              "stco",
              be32(0),
              be32(0)}),
       kAudioFileInvalidFileError},
      {"flac metadata block of 16 MB", bytes({"fLaC", std::string("\x00\x00\x00\x22", 4), std::string(34, '\0')}),
       kAudioFileUnsupportedDataFormatError},
      {"mp3 sync bytes only", std::vector<uint8_t>(5000, 0xFF), kAudioFileUnsupportedFileTypeError},
      {"wav chunk larger than the file before the format",
       bytes(
           {"RIFF", le32(100), "WAVE", "data", le32(8), "abcdefgh", "fmt ", kPcmFormat, "LIST", le32(0x7FFFFFFF), "x"}),
       noErr},
      {"id3 tag larger than the file", bytes({"ID3", std::string("\x04\x00\x00\x7F\x7F\x7F\x7F", 7), "xx"}),
       kAudioFileUnsupportedFileTypeError},
  };
}

// Opens each input from memory with no type hint, so detection by content is tested as well.
TEST(BadInput, HostileHeadersGiveAStatusAndNoHugeAllocation) {
  for (const Hostile& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    AudioFileID file = nullptr;
    OSStatus s = openAudioFile(memorySource(c.data), 0, &file);
    EXPECT_EQ(s, c.fileStatus);
    if (s == noErr) {
      UInt64 packets = 0;
      UInt32 size = sizeof packets;
      ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyAudioDataPacketCount, &size, &packets), noErr);
      // A packet takes at least one byte, so a count above the input's size could only come from
      // believing the header.
      EXPECT_LE(packets, c.data.size());
      std::vector<uint8_t> buffer(4096);
      UInt32 bytes = 4096, count = 1024;
      // Asks for up to 1024 packets, more than some inputs hold. Coming up short must still be
      // noErr.
      EXPECT_EQ(AudioFileReadPacketData(file, false, &bytes, nullptr, 0, &count, buffer.data()), noErr);
      AudioFileClose(file);
    }
    // The stream service takes the same bytes one at a time without harm.
    testing::StreamRead streamed = testing::readWithStreamService(c.data, [] { return size_t{1}; });
    // The stream's status isn't compared, since it may differ from the file service's; only the
    // number of packets is limited.
    EXPECT_LE(streamed.packets.size(), c.data.size());
  }
}

// Inputs kept from fuzzing, read from a folder so that a new one needs no code. No status is
// expected of them: the test is that both services get through each input.
TEST(BadInput, InputsTheFuzzersFoundStayHarmless) {
  DIR* dir = opendir(fixturePath("fuzz-regressions").c_str());
  // A missing folder fails the test; otherwise it would pass without having tried anything.
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    SCOPED_TRACE(e->d_name);
    std::vector<uint8_t> data = testing::readBytes(fixturePath(std::string("fuzz-regressions/") + e->d_name));
    AudioFileID file = nullptr;
    // Only a file that opened has a handle to close.
    if (openAudioFile(memorySource(data), 0, &file) == noErr) AudioFileClose(file);
    // Chunks of 7 bytes cut headers at odd places, so fields arrive in pieces, but differently
    // from the one-byte runs above.
    testing::StreamRead streamed = testing::readWithStreamService(data, [] { return size_t{7}; });
    EXPECT_LE(streamed.packets.size(), data.size());
  }
  closedir(dir);
}

TEST(BadInput, ADeclaredFrameSizeDoesNotInflateTheFileBound) {
  // An ALAC cookie that declares 4 GB frames: the file's bound is its largest real packet, so
  // that a reader sizing its reads by the bound still reads.
  std::vector<uint8_t> data = testing::readBytes(fixturePath("caf-alac-mono-44100.caf"));
  auto kuki = std::search(data.begin(), data.end(), std::begin("kuki"), std::end("kuki") - 1);
  ASSERT_NE(kuki, data.end());
  // The 12 bytes are the 4-byte chunk ID and the 8-byte size, so config is now the start of the
  // chunk's data.
  size_t config = static_cast<size_t>(kuki - data.begin()) + 12;     // chunk id and 64-bit size
  // In the wrapped form the config follows a 12-byte "frma" atom and the 12-byte header of an
  // "alac" atom. An atom begins with its 4-byte size, so its name is found at offset 4.
  if (std::memcmp(&data[config + 4], "frma", 4) == 0) config += 24;  // the atom-wrapped form
  std::memset(&data[config + 12], 0xFF, 4);                          // maxFrameBytes
  AudioFileID file = nullptr;
  ASSERT_EQ(openAudioFile(memorySource(data), 0, &file), noErr);
  UInt32 bound = 0, size = sizeof bound;
  ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &size, &bound), noErr);
  testing::FileRead intact = testing::readWithFileService(fixturePath("caf-alac-mono-44100.caf"));
  // Measured on the untouched fixture, whose packets are the same: the change above is only in the
  // cookie.
  size_t largest = 0;
  for (const testing::Packet& p : intact.packets) largest = std::max(largest, p.bytes.size());
  EXPECT_EQ(bound, largest);
  AudioFileClose(file);
}

// Pins the cookie bytes by format, because a converter reads them by position and a change in
// layout would break decoding even though the file still opens.
TEST(MagicCookies, LayoutsTheConverterReads) {
  // AAC: an ES descriptor holding the AudioSpecificConfig; ADTS's is built to match the MP4 one's config.
  testing::FileRead adts = testing::readWithFileService(fixturePath("adts-aac-stereo-44100.aac"));
  testing::FileRead m4a = testing::readWithFileService(fixturePath("m4a-aac-stereo-44100-moovlast.m4a"));
  std::optional<EsDescriptor> fromAdts = parseEsDescriptor(adts.cookie.data(), adts.cookie.size());
  std::optional<EsDescriptor> fromM4a = parseEsDescriptor(m4a.cookie.data(), m4a.cookie.size());
  ASSERT_TRUE(fromAdts && fromM4a);
  // 0x03 is the tag of an ES descriptor, so the cookie begins with the descriptor itself and no
  // atom header before it.
  EXPECT_EQ(adts.cookie[0], 0x03);
  EXPECT_EQ(fromAdts->objectTypeIndication, 0x40);
  // In bits, 12 10 is 00010 0100 0010 000: object type 2, rate index 4 and channel configuration
  // 2.
  EXPECT_EQ(fromAdts->decoderSpecificInfo, (std::vector<uint8_t>{0x12, 0x10}));  // AAC LC, 44100 Hz, stereo
  // The encoder's own config may add an SBR sync extension after the same two bytes.
  ASSERT_GE(fromM4a->decoderSpecificInfo.size(), 2u);
  // Only the first two bytes are compared. The size check above has to stop the test if there are
  // fewer, or the range would run past the end.
  EXPECT_EQ(std::vector<uint8_t>(fromM4a->decoderSpecificInfo.begin(), fromM4a->decoderSpecificInfo.begin() + 2),
            fromAdts->decoderSpecificInfo);

  // ALAC: the 24-byte config, frame length first.
  testing::FileRead alac = testing::readWithFileService(fixturePath("m4a-alac-stereo-44100.m4a"));
  ASSERT_EQ(alac.cookie.size(), 24u);
  // 0x00001000 is 4096 frames a packet, as in the fixture table. The fields are big-endian.
  EXPECT_EQ(std::vector<uint8_t>(alac.cookie.begin(), alac.cookie.begin() + 4), (std::vector<uint8_t>{0, 0, 0x10, 0}));
  EXPECT_EQ(alac.cookie[5], 16);  // bit depth
  EXPECT_EQ(alac.cookie[9], 2);   // channels

  // FLAC: the STREAMINFO body, the 34 bytes after "fLaC" and the block header.
  std::vector<uint8_t> file = testing::readBytes(fixturePath("flac-s16-stereo-44100.flac"));
  testing::FileRead flac = testing::readWithFileService(fixturePath("flac-s16-stereo-44100.flac"));
  // 4 bytes of "fLaC" and 4 of block header put the body at offset 8, and 8 + 34 gives the end at
  // 42.
  EXPECT_EQ(flac.cookie, std::vector<uint8_t>(file.begin() + 8, file.begin() + 42));
  testing::FileRead inMp4 = testing::readWithFileService(fixturePath("mp4-flac-stereo-48000.mp4"));
  // Inside MP4 the cookie has the same length as from a plain FLAC file, with no wrapping of the
  // container left around it.
  EXPECT_EQ(inMp4.cookie.size(), 34u);
}

}  // namespace
}  // namespace layer::audio

// Files read by the file service and decoded by the converter on many threads
// at once, each thread with files and converters of its own: every thread gets
// the bytes that one thread alone gets. In the ThreadSanitizer build this is
// the check that the container parsers, the converter and the codec libraries
// behind it share nothing unguarded between streams.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/audiotoolbox/converter/converter_test_support.h"
#include "platform/audiotoolbox/file/testing/fixtures.h"

namespace audiotoolbox::converter::testing {
namespace {

constexpr int kThreads = 16;

// One of each codec family the converter opens, and PCM.
const std::vector<std::string> kFixtures = {
    "wav-s16-stereo-44100.wav",          "wav-ulaw-mono-8000.wav", "mp3-vbr-stereo-44100-xing.mp3",
    "mp2-stereo-48000.mp2",              "adts-aac-mono-16000.aac", "m4a-aac-stereo-44100-moovlast.m4a",
    "caf-alac-mono-44100.caf",           "flac-s24-mono-16000.flac",
};

// The fixture's packets as the file service reads them, decoded to 16-bit
// PCM at `rate` (0: the source's rate).
std::vector<uint8_t> decodeFixture(const std::string& name, double rate) {
  const layer::audio::testing::FileRead read =
      layer::audio::testing::readWithFileService(layer::audio::testing::fixturePath(name));
  EXPECT_EQ(read.status, noErr) << name;
  Demuxed stream{read.format, read.cookie, {}};
  for (const layer::audio::testing::Packet& packet : read.packets) stream.packets.push_back(packet.bytes);
  return decodeAll(stream, pcmTarget(rate, read.format.mChannelsPerFrame, 16, false), 7, 1000);
}

TEST(DecodingOnManyThreads, EveryThreadGetsTheBytesOfOneThread) {
  const std::vector<double> rates = {0, 48000};  // the source's, and through the resampler
  std::vector<std::vector<uint8_t>> expected;
  for (const std::string& name : kFixtures)
    for (double rate : rates) {
      expected.push_back(decodeFixture(name, rate));
      ASSERT_FALSE(expected.back().empty()) << name << " at " << rate;
    }

  // Each thread starts at another file, so different codecs run side by side.
  std::vector<std::vector<std::vector<uint8_t>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      got[t].resize(expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        const size_t k = (t + i) % expected.size();
        got[t][k] = decodeFixture(kFixtures[k / rates.size()], rates[k % rates.size()]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_TRUE(got[t][k] == expected[k])
          << "thread " << t << ": " << kFixtures[k / rates.size()] << " at " << rates[k % rates.size()];
}

}  // namespace
}  // namespace audiotoolbox::converter::testing

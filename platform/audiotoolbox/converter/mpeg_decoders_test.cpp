// libmpg123 and libavcodec behind the same converter: the same packets give
// the same PCM, within one 16-bit step, through every output path, and
// resets, seeks and damaged packets change the output the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>

#include "platform/audiotoolbox/converter/converter.h"
#include "platform/audiotoolbox/converter/converter_test_support.h"
#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

namespace audiotoolbox::converter::testing {
namespace {

constexpr MpegDecoder kBothDecoders[] = {MpegDecoder::kLibavcodec, MpegDecoder::kLibmpg123};

const char* nameOf(MpegDecoder decoder) { return decoder == MpegDecoder::kLibavcodec ? "libavcodec" : "libmpg123"; }

Converter makeConverterWith(MpegDecoder decoder, const Demuxed& stream, const AudioStreamBasicDescription& target) {
  std::unique_ptr<OpaqueAudioConverter> made;
  EXPECT_EQ(OpaqueAudioConverter::create(stream.format, target, decoder, made), noErr) << nameOf(decoder);
  return Converter(made.release());
}

// Signed samples of a little-endian 16- or 24-bit target, in 16-bit steps.
std::vector<double> asSteps16(const std::vector<uint8_t>& bytes, UInt32 bits) {
  std::vector<double> samples;
  const size_t width = bits / 8;
  for (size_t i = 0; i + width <= bytes.size(); i += width) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + i, width);
    value <<= 32 - bits;
    samples.push_back(value / 65536.0);
  }
  return samples;
}

// The largest difference between two decodings, from sample `from` on.
double worstDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0) {
  double worst = 0;
  for (size_t i = from; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class MpegDecodersTest : public ::testing::Test {
 protected:
  // A noisy two-tone source at `rate` Hz, `seconds` long.
  std::string source(int rate, double seconds = 1.5) {
    const std::string wav = dir.path("source-" + std::to_string(rate) + ".wav");
    run("ffmpeg -y -v quiet -f lavfi -i \"aevalsrc=0.6*sin(2*PI*997*t)+0.05*random(0)|0.4*sin(2*PI*1503*t)-0.05*random(1)"
        ":s=" +
        std::to_string(rate) + ":d=" + std::to_string(seconds) + "\" " + wav);
    return wav;
  }
  ScratchDir dir;
};

struct EncodedCase {
  const char* file;
  int rate;             // of the source, Hz
  const char* encoder;  // command line before the source and the output
};

const EncodedCase kEncodedCases[] = {
    {"cbr.mp3", 44100, "lame --quiet -b 128"},
    {"vbr.mp3", 44100, "lame --quiet -V 2"},
    {"mono.mp3", 44100, "lame --quiet -m m -b 64"},
    {"rate22050.mp3", 22050, "lame --quiet -b 64"},
    {"rate32000.mp3", 32000, "lame --quiet -V 5"},
    {"rate48000.mp3", 48000, "lame --quiet -b 256"},
    {"joint.mp3", 44100, "lame --quiet -m j -b 96"},
    {"twolame.mp2", 44100, "twolame --quiet -b 192"},
    {"twolame-mono.mp2", 48000, "twolame --quiet -m m -b 96"},
};

// Both decoders, every target path: 16 bits at the source's rate and channel
// count (libmpg123 writes 16-bit samples itself), 24 bits (float), a changed
// rate and a changed channel count (float through the resampler).
TEST_F(MpegDecodersTest, BothDecodersGiveTheSamePcmWithinOneStep) {
  std::vector<EncodedCase> cases(std::begin(kEncodedCases), std::end(kEncodedCases));
  for (const EncodedCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string wav = source(c.rate);
    const std::string file = dir.path(c.file);
    run(std::string(c.encoder) + " " + wav + " " + file);
    const Demuxed stream = demux(file);
    const auto rate = stream.format.mSampleRate;
    const UInt32 channels = stream.format.mChannelsPerFrame;
    // Layer II decodes to 16 bits in both (libavcodec's decoder is a 16-bit
    // one), so the resampler starts from samples one step apart and may end
    // two apart; Layer III reaches it in float.
    const bool sixteenBitDecoding = std::string(c.file).ends_with(".mp2");
    struct Target {
      const char* name;
      AudioStreamBasicDescription format;
      double steps;  // the largest difference allowed
    };
    const Target targets[] = {
        {"same rate and channels, 16 bits", pcmTarget(rate, channels, 16, false), 1},
        {"same rate and channels, 24 bits", pcmTarget(rate, channels, 24, false), 1},
        {"other rate", pcmTarget(rate == 48000 ? 44100 : 48000, channels, 16, false), sixteenBitDecoding ? 2.0 : 1.0},
        {"other channel count", pcmTarget(rate, 3 - channels, 16, false), 1},
    };
    for (const Target& t : targets) {
      SCOPED_TRACE(t.name);
      std::vector<std::vector<double>> decoded;
      for (const MpegDecoder decoder : kBothDecoders) {
        Converter converter = makeConverterWith(decoder, stream, t.format);
        ASSERT_TRUE(converter);
        PacketFeeder feeder(stream, 5);
        decoded.push_back(asSteps16(convertAll(converter.get(), feeder, t.format, 1500), t.format.mBitsPerChannel));
      }
      ASSERT_EQ(decoded[0].size(), decoded[1].size());
      ASSERT_GT(decoded[0].size(), static_cast<size_t>(rate));
      EXPECT_LE(worstDifference(decoded[0], decoded[1]), t.steps);
    }
  }
}

// The file's frames as they lie in it, the encoder's Xing or Info frame
// first (libavformat leaves that one out of its packets).
Demuxed framesOfFile(const std::string& path) {
  Demuxed stream = demux(path);
  const std::vector<uint8_t> bytes = readFile(path);
  stream.packets.clear();
  size_t offset = 0;
  while (bytes.size() - offset >= layer::audio::kMpegHeaderBytes) {
    const auto header = layer::audio::parseMpegAudioHeader(bytes.data() + offset);
    if (!header || header->frameBytes > bytes.size() - offset) break;
    stream.packets.emplace_back(bytes.begin() + offset, bytes.begin() + offset + header->frameBytes);
    offset += header->frameBytes;
  }
  return stream;
}

// libmpg123 would take the Info frame for a description and skip it: here it
// decodes as the silent frame it is, as libavcodec decodes it.
TEST_F(MpegDecodersTest, TheInfoFrameDecodesAsAFrame) {
  run("lame --quiet -V 3 " + source(44100) + " " + dir.path("x.mp3"));
  const Demuxed stream = framesOfFile(dir.path("x.mp3"));
  ASSERT_GT(stream.packets.size(), demux(dir.path("x.mp3")).packets.size());
  const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
  std::vector<std::vector<double>> decoded;
  for (const MpegDecoder decoder : kBothDecoders) {
    Converter converter = makeConverterWith(decoder, stream, target);
    PacketFeeder feeder(stream, 8);
    decoded.push_back(asSteps16(convertAll(converter.get(), feeder, target, 4096), 16));
  }
  EXPECT_EQ(decoded[1].size(), stream.packets.size() * 1152 * 2);
  ASSERT_EQ(decoded[0].size(), decoded[1].size());
  EXPECT_LE(worstDifference(decoded[0], decoded[1]), 1.0);
  EXPECT_TRUE(std::all_of(decoded[1].begin(), decoded[1].begin() + 1152 * 2, [](double v) { return v == 0; }));
}

// Decodes the stream with a reset and a jump to `seekTo[i]` after the i-th
// fill of 2000 frames; every fill is appended.
std::vector<double> decodeWithSeeks(MpegDecoder decoder, const Demuxed& stream, const std::vector<size_t>& seekTo,
                                    std::vector<size_t>& seekOffsets) {
  const AudioStreamBasicDescription target = pcmTarget(stream.format.mSampleRate, 2, 16, false);
  Converter converter = makeConverterWith(decoder, stream, target);
  PacketFeeder feeder(stream, 3);
  std::vector<uint8_t> out;
  seekOffsets.clear();
  for (const size_t packet : seekTo) {
    appendFill(converter.get(), feeder, target, 2000, out);
    feeder.rewindTo(packet);
    EXPECT_EQ(AudioConverterReset(converter.get()), noErr);
    seekOffsets.push_back(out.size() / 2);
  }
  while (appendFill(converter.get(), feeder, target, 2000, out) > 0) {
  }
  // Ended, and the input with it: nothing more comes.
  EXPECT_TRUE(convertAll(converter.get(), feeder, target, 2000).empty());
  return asSteps16(out, 16);
}

// A reset drops everything held, so a jump back to the start gives exactly
// the first decoding again; jumps elsewhere give the same length with both
// decoders and the same PCM once the bit reservoir has refilled (two frames).
TEST_F(MpegDecodersTest, ResetsAndSeeksBehaveTheSame) {
  run("lame --quiet -V 4 " + source(44100, 3) + " " + dir.path("x.mp3"));
  run("twolame --quiet -b 160 " + source(44100, 3) + " " + dir.path("x.mp2"));
  for (const char* name : {"x.mp3", "x.mp2"}) {
    SCOPED_TRACE(name);
    const Demuxed stream = demux(dir.path(name));
    const AudioStreamBasicDescription target = pcmTarget(stream.format.mSampleRate, 2, 16, false);
    std::mt19937 random(26);
    std::vector<size_t> seeks = {0};
    for (int i = 0; i < 6; ++i) seeks.push_back(random() % stream.packets.size());
    seeks.push_back(0);

    std::vector<std::vector<double>> withSeeks;
    std::vector<size_t> offsets;
    for (const MpegDecoder decoder : kBothDecoders) {
      SCOPED_TRACE(nameOf(decoder));
      Converter converter = makeConverterWith(decoder, stream, target);
      PacketFeeder feeder(stream, 4);
      const std::vector<double> whole = asSteps16(convertAll(converter.get(), feeder, target, 2000), 16);
      // The converter has started afresh at the end; from packet 0 again it
      // gives the same PCM bit for bit, as it does after an explicit reset.
      feeder.rewindTo(0);
      EXPECT_EQ(asSteps16(convertAll(converter.get(), feeder, target, 2000), 16), whole);
      feeder.rewindTo(0);
      std::vector<uint8_t> part;
      appendFill(converter.get(), feeder, target, 3000, part);
      feeder.rewindTo(0);
      ASSERT_EQ(AudioConverterReset(converter.get()), noErr);
      EXPECT_EQ(asSteps16(convertAll(converter.get(), feeder, target, 2000), 16), whole);

      withSeeks.push_back(decodeWithSeeks(decoder, stream, seeks, offsets));
    }
    ASSERT_EQ(withSeeks[0].size(), withSeeks[1].size());
    // Each stretch after a jump is compared from its third frame on.
    const size_t settle = 2 * 1152 * 2;
    offsets.push_back(withSeeks[0].size());
    for (size_t i = 0; i + 1 < offsets.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "after the jump to packet " << seeks[i]);
      const std::vector<double> a(withSeeks[0].begin() + offsets[i], withSeeks[0].begin() + offsets[i + 1]);
      const std::vector<double> b(withSeeks[1].begin() + offsets[i], withSeeks[1].begin() + offsets[i + 1]);
      EXPECT_LE(worstDifference(a, b, seeks[i] == 0 ? 0 : settle), 1.0);
    }
  }
}

// A packet of garbage, a truncated packet, a packet with the start of another
// frame after its own: both decoders skip the first, decode the second's
// frame and the third's two frames (the cut one too), so the output has the
// same length, and the same PCM before the damage and
// once the bit reservoir has refilled after it.
TEST_F(MpegDecodersTest, DamagedPacketsCostTheSameFrames) {
  run("lame --quiet -b 160 " + source(44100, 2) + " " + dir.path("x.mp3"));
  const Demuxed clean = demux(dir.path("x.mp3"));
  ASSERT_GT(clean.packets.size(), 40u);
  constexpr size_t kDamaged = 20;
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>& packet);
    int framesMore;  // decoded frames beyond one per packet
  };
  const Case cases[] = {
      {"garbage",
       [](std::vector<uint8_t>& packet) {
         std::mt19937 random(7);
         for (uint8_t& byte : packet) byte = static_cast<uint8_t>(random());
       },
       -1},
      {"truncated", [](std::vector<uint8_t>& packet) { packet.resize(packet.size() / 2); }, 0},
      {"a cut frame after the frame",
       [](std::vector<uint8_t>& packet) { packet.insert(packet.end(), {0xff, 0xfb, 0x90, 0x00, 1, 2, 3}); }, 1},
  };
  const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
  const size_t samplesPerPacket = 1152 * 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demuxed stream = clean;
    c.damage(stream.packets[kDamaged]);
    std::vector<std::vector<double>> decoded;
    for (const MpegDecoder decoder : kBothDecoders) {
      Converter converter = makeConverterWith(decoder, stream, target);
      PacketFeeder feeder(stream, 6);
      decoded.push_back(asSteps16(convertAll(converter.get(), feeder, target, 4096), 16));
    }
    EXPECT_EQ(decoded[0].size(), (stream.packets.size() + c.framesMore) * samplesPerPacket);
    ASSERT_EQ(decoded[0].size(), decoded[1].size());
    const std::vector<double> head0(decoded[0].begin(), decoded[0].begin() + kDamaged * samplesPerPacket);
    const std::vector<double> head1(decoded[1].begin(), decoded[1].begin() + kDamaged * samplesPerPacket);
    EXPECT_LE(worstDifference(head0, head1), 1.0);
    // The damaged packet's frames and the two after them may differ.
    EXPECT_LE(worstDifference(decoded[0], decoded[1], (kDamaged + 4) * samplesPerPacket), 1.0);
  }
}

}  // namespace
}  // namespace audiotoolbox::converter::testing

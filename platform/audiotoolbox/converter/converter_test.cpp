/*
 * Checks the converter from the outside: clips made with ffmpeg, lame or flac are split into
 * packets, fed to the AudioConverter calls, and the PCM that comes out is compared with the PCM
 * the clip was made from, with another decoder, or with a second run. The tools run as commands,
 * so the tests that make clips need them installed. A PacketFeeder keeps the read position and a
 * converter keeps the decoding state, so two decodes need one of each. A fill rewrites both the
 * frame count and the buffer's byte size, so both must be set again before a further fill that is
 * to deliver frames. The format tests use no files and check what is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "platform/audiotoolbox/audio_converter.h"
#include "platform/audiotoolbox/converter/converter.h"
#include "platform/audiotoolbox/converter/converter_test_support.h"
#include "platform/audiotoolbox/four_char_code.h"

namespace audiotoolbox::converter::testing {
namespace {

// Two different channels with noise, so a lossless codec has real work to do.
constexpr const char* kSource =
    "ffmpeg -y -f lavfi -i \"aevalsrc=0.6*sin(2*PI*997*t)+0.05*random(0)|0.4*sin(2*PI*1503*t)-0.05*random(1)"
    ":s=44100:d=1.3\"";

// The default sizes make batches, packets and fills end at different places. A fill of 1000 frames
// stops inside a 1152-frame MP3 packet, for example, and the converter has to carry the other 152
// frames over to the next fill.
std::vector<uint8_t> decodeFile(const std::string& path, const AudioStreamBasicDescription& target,
                                size_t packetsPerBatch = 7, UInt32 framesPerFill = 1000) {
  return decodeAll(demux(path), target, packetsPerBatch, framesPerFill);
}

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. The samples are taken in host order, so the input must be little-endian PCM on a
// little-endian machine. An odd last byte is dropped: 5 bytes give 2 samples.
std::vector<int16_t> asSamples16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

class ConverterTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

// Lossless sources give back exactly the PCM they were made from.
TEST_F(ConverterTest, LosslessSourcesDecodeBitExactly) {
  const std::string raw16 = dir.path("orig16.raw"), raw24 = dir.path("orig24.raw"), raw8 = dir.path("orig8.raw");
  // The signal is rendered to raw PCM once per width, and the encoders read those files rather
  // than the generator. Rounding from the generator's floating point therefore happens before the
  // encode, and the raw file holds exactly what the codec was given.
  run(std::string(kSource) + " -f s16le " + raw16);
  run(std::string(kSource) + " -f s24le " + raw24);
  run(std::string(kSource) + " -f u8 " + raw8);
  const std::string in16 = " -f s16le -ar 44100 -ac 2 -i " + raw16;
  const std::string in24 = " -f s24le -ar 44100 -ac 2 -i " + raw24;
  // `bits` is the width asked of the converter and has to equal the sample width of the raw file
  // named by `expected`, since the two are compared byte for byte.
  struct Case {
    const char* file;
    std::string command;
    UInt32 bits;
    std::string expected;
  };
  // The wider sources still carry only the precision of their raw file, so they must come back
  // unchanged: a 32-bit float holds any 16-bit sample exactly, a 64-bit float any 24-bit one, and
  // s32.wav holds 24-bit samples shifted up by 8 bits. The commands leave the output path off the
  // end, which is why the flac ones finish with -o.
  const std::vector<Case> cases = {
      {"s16.wav", "ffmpeg -y" + in16 + " -c:a pcm_s16le", 16, raw16},
      {"s16be.aiff", "ffmpeg -y" + in16 + " -c:a pcm_s16be", 16, raw16},
      {"s24.wav", "ffmpeg -y" + in24 + " -c:a pcm_s24le", 24, raw24},
      {"s24be.caf", "ffmpeg -y" + in24 + " -c:a pcm_s24be", 24, raw24},
      {"s32.wav", "ffmpeg -y" + in24 + " -c:a pcm_s32le", 24, raw24},
      {"f32.wav", "ffmpeg -y" + in16 + " -c:a pcm_f32le", 16, raw16},
      {"f64be.caf", "ffmpeg -y" + in24 + " -c:a pcm_f64be", 24, raw24},
      {"s16.flac",
       "flac -s -f --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
       "--sample-rate=44100 " +
           raw16 + " -o",
       16, raw16},
      {"s24.flac",
       "flac -s -f --force-raw-format --endian=little --sign=signed --channels=2 --bps=24 "
       "--sample-rate=44100 " +
           raw24 + " -o",
       24, raw24},
      {"s16.m4a", "ffmpeg -y" + in16 + " -c:a alac", 16, raw16},
      {"s24.m4a", "ffmpeg -y" + in24 + " -c:a alac -sample_fmt s32p", 24, raw24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    run(c.command + " " + dir.path(c.file));
    const std::vector<uint8_t> decoded = decodeFile(dir.path(c.file), pcmTarget(44100, 2, c.bits, false));
    const std::vector<uint8_t> expected = readFile(c.expected);
    // The size is checked first so that a lost or extra frame is reported as two lengths. The
    // contents are compared inside EXPECT_TRUE, which keeps a failure from listing vector
    // elements.
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
  }
  // Unsigned 8-bit to signed 8-bit: the same values re-centred.
  run("ffmpeg -y -f u8 -ar 44100 -ac 2 -i " + raw8 + " -c:a pcm_u8 " + dir.path("u8.wav"));
  const std::vector<uint8_t> decoded = decodeFile(dir.path("u8.wav"), pcmTarget(44100, 2, 8, false));
  std::vector<uint8_t> expected = readFile(raw8);
  // Flipping the top bit subtracts 128 in two's complement: 0x80 (silence) becomes 0, 0xff becomes
  // 127 and 0x00 becomes -128.
  for (uint8_t& b : expected) b ^= 0x80;
  EXPECT_TRUE(decoded == expected);
}

// Lossy sources match libavcodec's own decoding of the same packets, every
// frame kept, within one step where float-to-integer rounding may differ.
TEST_F(ConverterTest, LossySourcesMatchTheReferenceDecoder) {
  const std::string wav = dir.path("orig.wav");
  run(std::string(kSource) + " " + wav);
  struct Case {
    const char* file;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"lame.mp3", "lame --quiet -b 128 " + wav},
      {"vbr.mp3", "lame --quiet -V 4 " + wav},
      {"layer2.mp2", "ffmpeg -y -i " + wav + " -c:a mp2 -b:a 192k"},
      {"aac.m4a", "ffmpeg -y -i " + wav + " -c:a aac -b:a 128k"},
      {"adts.aac", "ffmpeg -y -i " + wav + " -c:a aac -b:a 96k -f adts"},
      {"mulaw.wav", "ffmpeg -y -i " + wav + " -c:a pcm_mulaw"},
      {"alaw.wav", "ffmpeg -y -i " + wav + " -c:a pcm_alaw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    run(c.command + " " + dir.path(c.file));
    const Demuxed stream = demux(dir.path(c.file));
    // The target takes the stream's own rate and the clip's two channels, so no resampling is
    // involved and a difference can only come from decoding or from rounding to 16 bits.
    const AudioStreamBasicDescription target = pcmTarget(stream.format.mSampleRate, 2, 16, false);
    const std::vector<int16_t> decoded = asSamples16(decodeFile(dir.path(c.file), target));
    const std::vector<int16_t> reference = referenceDecode(dir.path(c.file));
    ASSERT_EQ(decoded.size(), reference.size());
    // Two empty results would have equal sizes and pass the comparison below. The clip holds 1.3
    // s, about 114660 samples over both channels, so 44100 is well under a full decode.
    ASSERT_GT(decoded.size(), 44100u);
    int worst = 0;
    // The operands are promoted to int before the subtraction, so even 32767 against -32768 gives
    // 65535 without overflow.
    for (size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - reference[i]));
    EXPECT_LE(worst, 1);
  }
}

// Any split of the input and of the output gives the same PCM.
TEST_F(ConverterTest, BatchAndFillSizesDoNotChangeTheOutput) {
  const std::string wav = dir.path("orig.wav"), mp3 = dir.path("x.mp3"), flac = dir.path("x.flac");
  run(std::string(kSource) + " " + wav);
  run("lame --quiet " + wav + " " + mp3);
  run("flac -s -f " + wav + " -o " + flac);
  for (const std::string& file : {wav, mp3, flac}) {
    SCOPED_TRACE(file);
    const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
    // The reference run has room for 1048576 frames in one fill, far more than the roughly 57330
    // of the clip, so no fill boundary falls inside the audio.
    const std::vector<uint8_t> whole = decodeFile(file, target, 1000, 1 << 20);
    // One frame per fill leaves a remainder after nearly every call. 4096 frames from batches of
    // one packet make a single fill pull several times, four for MP3 (4096 / 1152 is about 3.6).
    // 577 is one more than half an MP3 packet, so the point where a fill ends drifts through the
    // packets: the second ends 2 frames into the second packet. 100000 frames is again more than
    // the whole clip.
    for (const auto& [batch, fill] : {std::pair<size_t, UInt32>{1, 1}, {1, 4096}, {3, 577}, {64, 100000}}) {
      SCOPED_TRACE(::testing::Message() << batch << " packets per batch, " << fill << " frames per fill");
      EXPECT_TRUE(decodeFile(file, target, batch, fill) == whole);
    }
  }
}

// Widening shifts left; narrowing keeps the top bits (arithmetic shift right);
// big-endian targets are the same values byte-swapped.
TEST_F(ConverterTest, SampleWidthAndByteOrderFollowTheDocumentedRule) {
  const std::string raw24 = dir.path("orig24.raw"), wav = dir.path("s24.wav");
  run(std::string(kSource) + " -f s24le " + raw24);
  run("ffmpeg -y -f s24le -ar 44100 -ac 2 -i " + raw24 + " -c:a pcm_s24le " + wav);
  const std::vector<uint8_t> raw = readFile(raw24);
  std::vector<int32_t> original(raw.size() / 3);
  for (size_t i = 0; i < original.size(); ++i) {
    // The three bytes go into the top of a 32-bit word so that the arithmetic shift back down
    // copies the sign. Bytes 00 00 80 become 0x80000000 and then -8388608. Widening each byte to
    // uint32_t first keeps the shift by 24 out of a signed int's sign bit.
    original[i] = static_cast<int32_t>((uint32_t{raw[3 * i]} << 8) | (uint32_t{raw[3 * i + 1]} << 16) |
                                       (uint32_t{raw[3 * i + 2]} << 24)) >>
                  8;
  }
  for (const UInt32 bits : {8u, 16u, 24u, 32u}) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, big-endian " << big);
      const std::vector<uint8_t> out = decodeFile(wav, pcmTarget(44100, 2, bits, big));
      const size_t width = bits / 8;
      // `original` counts single samples, not frames, so both channels are already included in the
      // expected size.
      ASSERT_EQ(out.size(), original.size() * width);
      size_t mismatches = 0;
      for (size_t i = 0; i < original.size(); ++i) {
        // With the sample 0x123456, 8 bits gives 0x12, 16 bits 0x1234 and 32 bits 0x12345600.
        // Narrowing rounds towards minus infinity, not towards zero: -1 stays -1 at every width.
        const int32_t expected = bits >= 24 ? original[i] << (bits - 24) : original[i] >> (24 - bits);
        int64_t got = 0;
        for (size_t b = 0; b < width; ++b) {
          // Picks the bytes from most to least significant, whichever order they are stored in.
          // For 24 bits the offsets are 0, 1, 2 in a big-endian target and 2, 1, 0 in a
          // little-endian one.
          const uint8_t byte = out[i * width + (big ? b : width - 1 - b)];
          got = (got << 8) | byte;
        }
        // Extends the sign from the target's width to 64 bits. At 16 bits, 0xfffe is moved up by
        // 48 and back down, giving -2. The move up is done unsigned and the move down signed,
        // because only a signed right shift copies the sign bit.
        got = static_cast<int64_t>(static_cast<uint64_t>(got) << (64 - bits)) >> (64 - bits);
        // Mismatches are counted and checked once, so a wrong shift gives one failure per
        // combination instead of one per sample.
        mismatches += got != expected;
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST_F(ConverterTest, MonoAndStereoConvertBothWays) {
  const std::string raw = dir.path("stereo.raw"), stereo = dir.path("stereo.wav"), mono = dir.path("mono.wav");
  run(std::string(kSource) + " -f s16le " + raw);
  run("ffmpeg -y -f s16le -ar 44100 -ac 2 -i " + raw + " " + stereo);
  // The pan filter copies the first channel and nothing else, so the mono file must equal the left
  // samples exactly. A plain downmix to one channel would have mixed in the right channel.
  run("ffmpeg -y -f s16le -ar 44100 -ac 2 -i " + raw + " -af 'pan=mono|c0=c0' " + mono);
  const std::vector<int16_t> left = [&] {
    std::vector<int16_t> s = asSamples16(readFile(raw)), l;
    // Frames are interleaved left then right, so the even indices are the left channel.
    for (size_t i = 0; i < s.size(); i += 2) l.push_back(s[i]);
    return l;
  }();
  // Mono to stereo duplicates the channel.
  const std::vector<int16_t> up = asSamples16(decodeFile(mono, pcmTarget(44100, 2, 16, false)));
  // The loop below indexes `up` from the length of `left`, so it may only run once the sizes
  // agree. The ASSERT inside it also ends the test at the first wrong sample.
  ASSERT_EQ(up.size(), left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(up[2 * i], left[i]) << i;
    ASSERT_EQ(up[2 * i + 1], left[i]) << i;
  }
  // Stereo to mono averages the two channels.
  const std::vector<int16_t> s = asSamples16(readFile(raw));
  const std::vector<int16_t> down = asSamples16(decodeFile(stereo, pcmTarget(44100, 1, 16, false)));
  ASSERT_EQ(down.size(), s.size() / 2);
  // Dividing by 2.0 keeps the half of an odd sum: 3 and 4 average to 3.5, and both 3 and 4 are
  // accepted. The limit of one step leaves the choice of rounding open.
  for (size_t i = 0; i < down.size(); ++i) ASSERT_LE(std::abs(down[i] - (s[2 * i] + s[2 * i + 1]) / 2.0), 1.0) << i;
}

// THD+N of a sine: everything but the fundamental, against the fundamental,
// after a Blackman-Harris window.
double thdPlusNoiseDb(const std::vector<int16_t>& samples, double rate, double frequency) {
  // The transform length sets both the cost and the resolution. `samples` must be mono and hold at
  // least this many values, because `start` below is an unsigned difference. Two seconds at 44100
  // Hz give about 88200.
  const size_t n = 32768;
  // Takes the window from the middle, away from both ends of the clip, where the resampler's
  // filter has only part of its input and would add distortion of its own. With 88200 samples it
  // starts at 27716.
  const size_t start = samples.size() / 2 - n / 2;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / (n - 1);
    // The weights fall to about 0.00006 at both ends, which hides the jump where the block is cut.
    // The sidelobes of this window lie about 92 dB down, so leakage from the sine does not swamp
    // noise near the -90 dB limit.
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    x[i] = samples[start + i] * w;
  }
  // Power per bin by a direct transform of the bins that matter would be slow;
  // Goertzel over every bin up to Nyquist is fine for one test.
  const size_t bins = n / 2;
  // The sine need not fall on a bin: 1000 Hz at 48000 Hz lies at 682.67 and is rounded to 683,
  // while at 44100 Hz it lies at 743.04 and gives 743.
  const size_t fundamental = static_cast<size_t>(std::lround(frequency * n / rate));
  double signal = 0, rest = 0;
  // Starts at 1 so that the bin at 0 Hz is left out of the sum. All bins together take about 537
  // million inner steps, so raising n slows the test with its square.
  for (size_t k = 1; k < bins; ++k) {
    const double w = 2 * std::numbers::pi * static_cast<double>(k) / n;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
      const double s0 = x[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // Gives the squared magnitude of the bin from the last two states, without complex arithmetic.
    // Bins within 8 of the fundamental count as signal, 675 to 691 for 683, because the window
    // spreads the sine over about 4 bins on each side. The lower bound adds 8 to k instead of
    // subtracting it from the unsigned `fundamental`, which could wrap.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    (k + 8 >= fundamental && k <= fundamental + 8 ? signal : rest) += power;
  }
  // These are powers, so the factor is 10: a rest of one billionth of the signal is -90 dB.
  // Silence gives 0 / 0, a NaN, which fails the caller's less-than check instead of passing it.
  return 10 * std::log10(rest / signal);
}

TEST_F(ConverterTest, SampleRateChangesKeepLengthAndPurity) {
  // A 16-bit source carries its own quantisation noise, so its limit is lower.
  struct Case {
    int from, to;
    const char* codec;
    // Rounding to 16 bits leaves noise about 98 dB below a full-scale sine, so about 92 dB below
    // this half-scale one. The output is rounded once in each case. A 16-bit source has been
    // rounded before as well, which doubles the noise power and brings the figure to about 89 dB.
    double limitDb;
  };
  for (const Case c : {Case{44100, 48000, "pcm_f32le", -90.0}, Case{48000, 44100, "pcm_f32le", -90.0},
                       Case{44100, 48000, "pcm_s16le", -87.0}, Case{48000, 44100, "pcm_s16le", -87.0}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << ", " << c.codec);
    const std::string wav = dir.path("sine" + std::to_string(c.from) + c.codec + ".wav");
    run("ffmpeg -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*1000*t):s=" + std::to_string(c.from) + ":d=2\" -c:a " + c.codec +
        " " + wav);
    const Demuxed stream = demux(wav);
    // Counts the frames actually in the packets instead of assuming 2 s times the rate. Dividing
    // bytes by the frame size works because both codecs are plain PCM.
    const size_t sourceFrames = stream.packets.empty() ? 0 : [&] {
      size_t bytes = 0;
      for (const auto& p : stream.packets) bytes += p.size();
      return bytes / stream.format.mBytesPerFrame;
    }();
    const std::vector<int16_t> out = asSamples16(decodeFile(wav, pcmTarget(c.to, 1, 16, false)));
    const double exact = static_cast<double>(sourceFrames) * c.to / c.from;
    // The target is mono, so the number of samples is the number of frames: 88200 at 44100 Hz
    // should give 96000 at 48000 Hz. The few frames of slack cover rounding at the ends, while a
    // resampler tail that was never drained would show up as a short result.
    EXPECT_NEAR(static_cast<double>(out.size()), exact, 4.0);
    EXPECT_LT(thdPlusNoiseDb(out, c.to, 1000), c.limitDb);
  }
}

// A rate change gives the same bytes every time for the same input. The two
// decodes run side by side, a fill of each in turn, so both resamplers are
// alive at once, as two decodes in one program are.
TEST_F(ConverterTest, RateChangesAreReproducible) {
  const std::string wav = dir.path("orig.wav");
  run(std::string(kSource) + " " + wav);
  const std::string mp3 = dir.path("x.mp3"), flac = dir.path("x.flac"), u8 = dir.path("u8.wav");
  for (const std::string& encode : {"lame --quiet " + wav + " " + mp3, "flac -s -f " + wav + " -o " + flac,
                                    "ffmpeg -y -i " + wav + " -c:a pcm_u8 " + u8}) {
    run(encode);
  }
  struct Case {
    std::string file;
    double rate;
    UInt32 channels, bits;
  };
  // The targets of 8 and 24 bits are ones libswresample cannot write itself, so they go through
  // 32-bit samples and the packer; the 16-bit ones are written directly. The mono case mixes
  // channels in the same step as the rate change.
  const std::vector<Case> cases = {
      {flac, 48000, 2, 16}, {flac, 22050, 2, 16}, {flac, 48000, 1, 16}, {flac, 48000, 2, 24}, {mp3, 48000, 2, 16},
      {mp3, 22050, 2, 16},  {wav, 48000, 2, 16},  {wav, 8000, 2, 8},    {u8, 48000, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " -> " << c.rate << " Hz, " << c.channels << " ch, " << c.bits
                                      << " bits");
    const Demuxed stream = demux(c.file);
    const AudioStreamBasicDescription target = pcmTarget(c.rate, c.channels, c.bits, false);
    Converter first = makeConverter(stream, target), second = makeConverter(stream, target);
    ASSERT_TRUE(first && second);
    // Each converter gets its own feeder, because the read position lives there and a shared one
    // would deal the packets out between the two decodes.
    PacketFeeder firstFeeder(stream, 7), secondFeeder(stream, 7);
    std::vector<uint8_t> once, again;
    for (bool more = true; more;) {
      more = appendFill(first.get(), firstFeeder, target, 1000, once) > 0;
      // The call has to stand to the left of the ||. Written as `more || appendFill(...)`, it
      // would be skipped whenever the first converter had delivered something, and the two would
      // no longer advance in turn. The loop ends after a round in which neither gives any frames.
      more = appendFill(second.get(), secondFeeder, target, 1000, again) > 0 || more;
    }
    // Two empty outputs would compare equal. The smallest case, 8000 Hz with two 8-bit channels,
    // still gives about 20800 bytes for 1.3 s.
    ASSERT_GT(once.size(), 10000u);
    EXPECT_TRUE(once == again);
  }
}

// A target rate of 0 keeps the source's rate.
TEST_F(ConverterTest, TargetRateZeroKeepsTheSourceRate) {
  const std::string raw = dir.path("orig.raw"), wav = dir.path("x.wav");
  // The source runs at 22050 Hz and not at the 44100 Hz used elsewhere, so a converter that fell
  // back to a fixed common rate would return a different length.
  run(std::string(kSource) + " -ar 22050 -f s16le " + raw);
  run("ffmpeg -y -f s16le -ar 22050 -ac 2 -i " + raw + " " + wav);
  EXPECT_TRUE(decodeFile(wav, pcmTarget(0, 2, 16, false)) == readFile(raw));
  // The same with a channel change, which goes through the resampler stage.
  EXPECT_EQ(decodeFile(wav, pcmTarget(0, 1, 16, false)).size(), readFile(raw).size() / 2);
}

TEST_F(ConverterTest, InputIsPulledOnlyWhenNeededAndEndsWithZeroPackets) {
  const std::string wav = dir.path("x.wav");
  run(std::string(kSource) + " " + wav);
  const Demuxed stream = demux(wav);
  const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
  Converter converter = makeConverter(stream, target);
  // With one packet per batch, the feeder's call count is also the number of packets pulled.
  PacketFeeder feeder(stream, 1);
  // A frame is 4 bytes here, two channels of 16 bits. The buffer is then sized for exactly three
  // packets, so a fourth call would mean that the converter reads ahead.
  const size_t framesPerPacket = stream.packets[0].size() / 4;
  std::vector<uint8_t> buffer(framesPerPacket * 4 * 3);
  AudioBufferList list{1, {{2, static_cast<UInt32>(buffer.size()), buffer.data()}}};
  UInt32 frames = static_cast<UInt32>(framesPerPacket * 3);
  ASSERT_EQ(AudioConverterFillComplexBuffer(converter.get(), PacketFeeder::proc, &feeder, &frames, &list, nullptr),
            noErr);
  EXPECT_EQ(frames, framesPerPacket * 3);
  EXPECT_EQ(feeder.calls, 3u);

  // A non-zero status stops the fill and is returned; the next fill goes on.
  feeder.failWith = static_cast<OSStatus>(fourCharCode("stop"));
  // The three packets were delivered in full, so nothing is left over and even 10 frames need a
  // call to the input procedure, which makes its status the first thing the fill meets.
  frames = 10;
  list.mBuffers[0].mDataByteSize = static_cast<UInt32>(buffer.size());
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter.get(), PacketFeeder::proc, &feeder, &frames, &list, nullptr),
            static_cast<OSStatus>(static_cast<OSStatus>(fourCharCode("stop"))));
  EXPECT_EQ(frames, 0u);

  // Then to the end: the rest, then 0 frames on every further fill.
  const std::vector<uint8_t> rest = convertAll(converter.get(), feeder, target, 4096);
  size_t total = 0;
  for (const auto& p : stream.packets) total += p.size();
  // What was delivered before the failed call and what came after it must add up to the whole
  // stream, so the refused call has lost or repeated no data.
  EXPECT_EQ(rest.size() + framesPerPacket * 3 * 4, total);
  // After the end the converter starts afresh and asks for input again on each fill. The feeder
  // has nothing more to give, so the end has to be reached anew every time.
  for (int i = 0; i < 3; ++i) {
    frames = 100;
    list.mBuffers[0].mDataByteSize = static_cast<UInt32>(buffer.size());
    EXPECT_EQ(AudioConverterFillComplexBuffer(converter.get(), PacketFeeder::proc, &feeder, &frames, &list, nullptr),
              noErr);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, 0u);
  }
}

// After a reset the output starts with the first frame of the packet fed next.
TEST_F(ConverterTest, ResetStartsAtTheNextPacket) {
  const std::string wav = dir.path("orig.wav"), flac = dir.path("x.flac"), mp3 = dir.path("x.mp3");
  run(std::string(kSource) + " " + wav);
  run("flac -s -f " + wav + " -o " + flac);
  run("lame --quiet " + wav + " " + mp3);
  for (const std::string& file : {flac, mp3}) {
    SCOPED_TRACE(file);
    const Demuxed stream = demux(file);
    const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
    Converter converter = makeConverter(stream, target);
    PacketFeeder feeder(stream, 2);
    // This uninterrupted decode is the yardstick for the one that jumps below.
    const std::vector<uint8_t> everything = convertAll(converter.get(), feeder, target, 3000);

    Converter seeking = makeConverter(stream, target);
    PacketFeeder seeker(stream, 2);
    std::vector<uint8_t> buffer(3000 * 4);
    AudioBufferList list{1, {{2, static_cast<UInt32>(buffer.size()), buffer.data()}}};
    // 3000 frames end inside a packet for both codecs. FLAC leaves 1096 of its 4096 frames decoded
    // but undelivered, and the second packet of the batch unread, so the reset has something of
    // each kind to drop.
    UInt32 frames = 3000;
    ASSERT_EQ(AudioConverterFillComplexBuffer(seeking.get(), PacketFeeder::proc, &seeker, &frames, &list, nullptr),
              noErr);
    const size_t target_packet = 5;
    // Moving the feeder only changes what the next call hands over. Without the reset, the
    // converter would first deliver the rest of its current frame and the unread packet of the old
    // batch.
    seeker.rewindTo(target_packet);
    ASSERT_EQ(AudioConverterReset(seeking.get()), noErr);
    const std::vector<uint8_t> after = convertAll(seeking.get(), seeker, target, 3000);
    // FLAC packets are independent: the tail is exact. MP3 needs its bit
    // reservoir, so only the length is fixed after a jump.
    const size_t framesPerPacket = (everything.size() / 4 + stream.packets.size() - 1) / stream.packets.size();
    if (file == flac) {
      const size_t skipped = 4096 * target_packet;
      // Keeps the iterator below inside the vector: five packets of 4096 frames are 81920 bytes,
      // out of about 229320 for the clip.
      ASSERT_GT(everything.size(), skipped * 4);
      // The form with four iterators compares the lengths too, so a tail cut short fails as well.
      EXPECT_TRUE(std::equal(after.begin(), after.end(), everything.begin() + skipped * 4, everything.end()));
    } else {
      // Five MP3 packets of 1152 frames are 23040 bytes that must be missing. `framesPerPacket` is
      // only printed on failure, as a hint when an encoder used another packet size.
      EXPECT_EQ(after.size(), everything.size() - 1152 * 4 * target_packet) << framesPerPacket;
    }
  }
}

TEST(ConverterFormats, UnsupportedPairsAreRefusedWithFormatNotSupported) {
  const AudioStreamBasicDescription pcm = pcmTarget(44100, 2, 16, false);
  // Takes the format by value, so each case alters its own copy and `pcm` stays valid for the next
  // one.
  auto with = [](AudioStreamBasicDescription f, auto change) {
    change(f);
    return f;
  };
  struct Case {
    const char* name;
    AudioStreamBasicDescription source, target;
  };
  // Each row spoils one property of a pair that is otherwise accepted, so the refusal can be put
  // down to that property. A 16-bit stereo frame is 4 bytes, for example, which makes 6
  // inconsistent. The rates 7999 and 384001 and the 9 channels lie just past limits that the loop
  // below shows to be allowed.
  const std::vector<Case> cases = {
      {"unknown source", with(pcm, [](auto& f) { f.mFormatID = fourCharCode("zzzz"); }), pcm},
      {"opus source", with(pcm, [](auto& f) { f.mFormatID = kAudioFormatOpus; }), pcm},
      {"12-bit source", with(pcm, [](auto& f) { f.mBitsPerChannel = 12; }), pcm},
      {"non-interleaved source", with(pcm, [](auto& f) { f.mFormatFlags |= kAudioFormatFlagIsNonInterleaved; }), pcm},
      {"source without channels", with(pcm, [](auto& f) { f.mChannelsPerFrame = 0; }), pcm},
      {"PCM source without rate", with(pcm, [](auto& f) { f.mSampleRate = 0; }), pcm},
      {"compressed target", pcm, with(pcm, [](auto& f) { f.mFormatID = kAudioFormatMPEG4AAC; })},
      {"float target", pcm,
       with(pcm, [](auto& f) { f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked; })},
      {"unsigned target", pcm, with(pcm, [](auto& f) { f.mFormatFlags = kAudioFormatFlagIsPacked; })},
      {"20-bit target", pcm, with(pcm, [](auto& f) { f.mBitsPerChannel = 20; })},
      {"frame size that does not match", pcm, with(pcm, [](auto& f) { f.mBytesPerFrame = f.mBytesPerPacket = 6; })},
      {"9 channels", pcm, pcmTarget(44100, 9, 16, false)},
      {"huge channel count", pcm, with(pcm, [](auto& f) { f.mChannelsPerFrame = 0xffffffffu; })},
      {"rate below 8 kHz", pcm, pcmTarget(7999, 2, 16, false)},
      {"rate above 384 kHz", pcm, pcmTarget(384001, 2, 16, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a value that is not null, so the check after the call proves that a refusal
    // clears the caller's reference. The made-up pointer is never followed.
    AudioConverterRef converter = reinterpret_cast<AudioConverterRef>(1);
    EXPECT_EQ(AudioConverterNew(&c.source, &c.target, &converter), kAudioConverterErr_FormatNotSupported);
    EXPECT_EQ(converter, nullptr);
  }
  // The outermost values themselves must be accepted, which shows that the limits are inclusive.
  for (const UInt32 channels : {1u, 8u}) {
    for (const double rate : {8000.0, 384000.0}) {
      AudioConverterRef converter = nullptr;
      const AudioStreamBasicDescription target = pcmTarget(rate, channels, 24, true);
      EXPECT_EQ(AudioConverterNew(&pcm, &target, &converter), noErr);
      AudioConverterDispose(converter);
    }
  }
}

TEST(ConverterFormats, CookiesAndArgumentsAreChecked) {
  AudioStreamBasicDescription alac{};
  alac.mFormatID = kAudioFormatAppleLossless;
  alac.mSampleRate = 44100;
  alac.mChannelsPerFrame = 2;
  alac.mFramesPerPacket = 4096;
  const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
  AudioConverterRef converter = nullptr;
  // Creation succeeds before any cookie is set, so a missing or bad configuration has to be
  // reported by a later call.
  ASSERT_EQ(AudioConverterNew(&alac, &target, &converter), noErr);
  const uint8_t garbage[5] = {1, 2, 3, 4, 5};
  // Only failure is required here, not a particular code, so the test does not depend on which
  // step rejects the five bytes.
  EXPECT_NE(AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie, sizeof garbage, garbage),
            noErr);
  EXPECT_EQ(AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie, 4, nullptr),
            kConverterParamError);
  EXPECT_EQ(AudioConverterSetProperty(converter, fourCharCode("abcd"), sizeof garbage, garbage),
            kAudioConverterErr_PropertyNotSupported);
  // Without a usable cookie ALAC cannot be decoded: the fill says so.
  std::vector<uint8_t> buffer(4096);
  AudioBufferList list{1, {{2, static_cast<UInt32>(buffer.size()), buffer.data()}}};
  UInt32 frames = 1024;
  // The feeder has no packets at all, so the failing fill cannot be blamed on bad audio data. It
  // also shows that a missing configuration is not mistaken for an empty stream that ends
  // normally.
  Demuxed none;
  PacketFeeder feeder(none, 1);
  EXPECT_NE(AudioConverterFillComplexBuffer(converter, PacketFeeder::proc, &feeder, &frames, &list, nullptr), noErr);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter, nullptr, nullptr, &frames, &list, nullptr),
            kConverterParamError);
  AudioStreamBasicDescription described{};
  UInt32 size = sizeof described;
  EXPECT_EQ(AudioConverterGetProperty(converter, kAudioConverterCurrentOutputStreamDescription, &size, &described),
            noErr);
  // Comparing raw bytes works because the structure is one double followed by eight 32-bit fields
  // and has no padding. The description must come back exactly as it was given.
  EXPECT_EQ(std::memcmp(&described, &target, sizeof target), 0);
  EXPECT_EQ(AudioConverterDispose(converter), noErr);
  EXPECT_EQ(AudioConverterDispose(nullptr), kConverterParamError);
  EXPECT_EQ(AudioConverterReset(nullptr), kConverterParamError);
  EXPECT_EQ(AudioConverterNew(nullptr, &target, &converter), kConverterParamError);
}

// Packet descriptions that point outside the batch are refused, not read.
TEST_F(ConverterTest, DescriptionsOutsideTheBatchAreRefused) {
  const std::string wav = dir.path("orig.wav"), mp3 = dir.path("x.mp3");
  run(std::string(kSource) + " " + wav);
  run("lame --quiet " + wav + " " + mp3);
  const Demuxed stream = demux(mp3);
  const AudioStreamBasicDescription target = pcmTarget(44100, 2, 16, false);
  Converter converter = makeConverter(stream, target);
  // Holds the bytes and the description outside the callback because the converter reads a batch
  // in place, after the procedure has returned. The description starts at byte 90 and claims 20
  // bytes, which would end at 110 in a batch of 100.
  struct Hostile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(100, 0xff);
    AudioStreamPacketDescription description{90, 0, 20};
  } hostile;
  // The lambda captures nothing, which lets it convert to the plain function pointer that the call
  // takes; its data arrives through `user`.
  auto proc = [](AudioConverterRef, UInt32* packets, AudioBufferList* data, AudioStreamPacketDescription** out,
                 void* user) -> OSStatus {
    auto& h = *static_cast<Hostile*>(user);
    *packets = 1;
    data->mBuffers[0].mData = h.bytes.data();
    data->mBuffers[0].mDataByteSize = static_cast<UInt32>(h.bytes.size());
    *out = &h.description;
    return noErr;
  };
  std::vector<uint8_t> buffer(4096);
  AudioBufferList list{1, {{2, static_cast<UInt32>(buffer.size()), buffer.data()}}};
  UInt32 frames = 1024;
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter.get(), proc, &hostile, &frames, &list, nullptr),
            kAudioConverterErr_InvalidInputSize);
  // Here the end alone looks harmless: -1 + 10 is 9, well inside the 100 bytes. The start has to
  // be checked by itself, as a signed value.
  hostile.description = {-1, 0, 10};
  frames = 1024;
  list.mBuffers[0].mDataByteSize = static_cast<UInt32>(buffer.size());
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter.get(), proc, &hostile, &frames, &list, nullptr),
            kAudioConverterErr_InvalidInputSize);
}

}  // namespace
}  // namespace audiotoolbox::converter::testing

namespace audiotoolbox::converter::testing {
namespace {

// Run under the sanitizer build, where the leak checker reports anything a
// cycle keeps; the cycles cover every decoder kind and the resampler stage.
TEST_F(ConverterTest, ThousandCreateFillDisposeCyclesKeepNothing) {
  const std::string wav = dir.path("orig.wav"), mp3 = dir.path("x.mp3"), m4a = dir.path("x.m4a"),
                    flac = dir.path("x.flac");
  run(std::string(kSource) + " " + wav);
  run("lame --quiet " + wav + " " + mp3);
  run("ffmpeg -y -i " + wav + " -c:a aac " + m4a);
  run("flac -s -f " + wav + " -o " + flac);
  const std::vector<Demuxed> streams = {demux(wav), demux(mp3), demux(m4a), demux(flac)};
  // Sized for 2048 stereo frames of 16 bits; a mono target fills only half of it.
  std::vector<uint8_t> buffer(2048 * 4);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    const Demuxed& stream = streams[cycle % streams.size()];
    // The stream repeats every 4 cycles, the rate every 3 and the channel count every 2, so the
    // pattern repeats after 12. Cycle 1 turns the MP3 into mono at 44100 Hz, cycle 2 decodes the
    // m4a without the resampler, and cycle 3 takes the FLAC to 48000 Hz and mono.
    const AudioStreamBasicDescription target = pcmTarget(cycle % 3 == 0 ? 48000 : 44100, 2 - cycle % 2, 16, false);
    // Declared inside the loop so that it is destroyed on every pass. Only one fill of at most
    // 2048 frames comes before that, so the converter goes away in mid-stream, with input and
    // decoder state still held.
    Converter converter = makeConverter(stream, target);
    ASSERT_TRUE(converter);
    PacketFeeder feeder(stream, 4);
    AudioBufferList list{1, {{target.mChannelsPerFrame, static_cast<UInt32>(buffer.size()), buffer.data()}}};
    UInt32 frames = 2048;
    ASSERT_EQ(AudioConverterFillComplexBuffer(converter.get(), PacketFeeder::proc, &feeder, &frames, &list, nullptr),
              noErr);
    ASSERT_GT(frames, 0u);
  }
}

}  // namespace
}  // namespace audiotoolbox::converter::testing

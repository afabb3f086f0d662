// The audio's length and priming in MP4 tracks built box by box: edit lists
// as FFmpeg and iTunes write them and as they may be broken, iTunSMPB
// comments, and the sample durations when neither is there.
#include "platform/audiotoolbox/file/containers/mp4/mp4_declared_length.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace layer::audio {
namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, low 32 bits only. The wide parameter lets container sizes and the halves of put64
// pass without a cast.
void put32(Bytes& b, uint64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void put64(Bytes& b, uint64_t v) {
  put32(b, v >> 32);
  put32(b, v & 0xFFFFFFFF);
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The size written counts the 8 header bytes as well as the body. An empty part adds nothing,
// which is how a Track leaves out its edit list or comment.
Bytes box(const char (&type)[5], std::initializer_list<Bytes> parts) {
  Bytes body;
  for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
  Bytes b;
  put32(b, body.size() + 8);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// 'mvhd' and 'mdhd' of version 0: times, then the scale and a duration.
Bytes header(const char (&type)[5], uint32_t scale) {
  // Version and flags, then two 4-byte times, all zero: the scale lands at offset 12, where the
  // reader looks for it when the version byte is not 1.
  Bytes b(12, 0);
  put32(b, scale);
  put32(b, 0);
  return box(type, {b});
}

// A nonzero `claimedRuns` replaces the true count, so a table can promise more runs than its bytes
// hold.
Bytes stts(std::vector<std::pair<uint32_t, uint32_t>> runs, uint32_t claimedRuns = 0) {
  Bytes b(4, 0);
  put32(b, claimedRuns ? claimedRuns : runs.size());
  for (auto [count, delta] : runs) {
    put32(b, count);
    put32(b, delta);
  }
  return box("stts", {b});
}

// The duration is in movie ticks and the media time in media ticks, so the two need different
// scales to become frames. A media time of -1 marks an empty edit.
struct EditEntry {
  uint64_t duration;
  int64_t mediaTime;
  uint16_t rate = 1;
};

// Version 1 (`wide`) has 20-byte entries with 64-bit times, version 0 has 12-byte entries. The
// list comes back already wrapped in its 'edts' parent.
Bytes elst(std::vector<EditEntry> entries, bool wide = false) {
  Bytes b{static_cast<uint8_t>(wide ? 1 : 0), 0, 0, 0};
  put32(b, entries.size());
  for (const EditEntry& e : entries) {
    if (wide) {
      put64(b, e.duration);
      put64(b, static_cast<uint64_t>(e.mediaTime));
    } else {
      put32(b, e.duration);
      // -1 becomes 0xFFFFFFFF here, and the reader must sign-extend it from 32 bits to see an
      // empty edit again.
      put32(b, static_cast<uint32_t>(e.mediaTime));
    }
    // The rate is 16.16 fixed point: the whole part goes first, then a zero fraction. The reader
    // accepts exactly 1.0.
    b.push_back(static_cast<uint8_t>(e.rate >> 8));
    b.push_back(static_cast<uint8_t>(e.rate));
    b.push_back(0);
    b.push_back(0);
  }
  return box("edts", {box("elst", {b})});
}

// moov/udta/meta/ilst/---- as iTunes writes it; `fullMeta` false: QuickTime's plain 'meta'.
Bytes iTunSmpb(const std::string& value, bool fullMeta = true) {
  // What counts is that 'hdlr' comes first in 'meta'. After the 4 flag bytes its type sits at
  // offset 8 of the body, and without them at offset 4; the reader tells the two layouts apart by
  // that. The handler's own 25 bytes are not read.
  Bytes hdlr(8, 0);
  Bytes mdir = text("mdirappl");
  hdlr.insert(hdlr.end(), mdir.begin(), mdir.end());
  hdlr.resize(hdlr.size() + 9, 0);
  Bytes flags(4, 0);
  // A type of 1 and a locale of 0, the 8 bytes the reader skips to reach the text.
  Bytes dataHeader{0, 0, 0, 1, 0, 0, 0, 0};
  Bytes item = box("----", {box("mean", {flags, text("com.apple.iTunes")}), box("name", {flags, text("iTunSMPB")}),
                            box("data", {dataHeader, text(value)})});
  return box("udta", {box("meta", {fullMeta ? flags : Bytes{}, box("hdlr", {hdlr}), box("ilst", {item})})});
}

// The cases fill these fields by position, so changing their order changes what every case means.
struct Track {
  Bytes moovExtras;  // udta
  Bytes edts;
  uint32_t movieScale = 1000;
  uint32_t mediaScale = 44100;
  Bytes stts;
};

// Builds the whole movie, then steps over the 8-byte 'moov' header because the reader takes box
// bodies. The spans point into the local `moov`, which outlives the call; the result holds plain
// numbers and keeps no pointer to it.
std::optional<Mp4DeclaredLength> read(const Track& t, double rate = 44100) {
  Bytes trak = box("trak", {t.edts, box("mdia", {header("mdhd", t.mediaScale), box("minf", {box("stbl", {t.stts})})})});
  Bytes moov = box("moov", {header("mvhd", t.movieScale), trak, t.moovExtras});
  BoxSpan moovBody{moov.data() + 8, moov.size() - 8};
  std::optional<BoxSpan> trakBody = childBox(moovBody, boxType("trak"));
  EXPECT_TRUE(trakBody);
  return readMp4DeclaredLength(moovBody, *trakBody, rate);
}

// FFmpeg's AAC of 44100 frames: 1024 frames of priming, a last packet whose duration ends the audio.
const Bytes kFfmpegAacStts = stts({{44, 1024}, {1, 68}});

struct Case {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  Track track;
  // nullopt means that no length may be declared at all, which differs from a length of 0.
  std::optional<std::pair<uint64_t, uint32_t>> expected;  // valid, priming
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// track's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DeclaredLength : public ::testing::TestWithParam<Case> {};

TEST_P(DeclaredLength, FromTheTrack) {
  const Case& c = GetParam();
  std::optional<Mp4DeclaredLength> length = read(c.track);
  // Both sides must agree on having a value before either is dereferenced; past the return below,
  // both have one.
  ASSERT_EQ(length.has_value(), c.expected.has_value());
  if (!length) return;
  EXPECT_EQ(length->validFrames, c.expected->first);
  EXPECT_EQ(length->primingFrames, c.expected->second);
}

// 0x840 is 2112 frames of priming, 0x1CA is 458 of padding and 0xAC44 is 44100 of audio. The
// priming differs from the 1024 of the edit lists, so a result shows which source won.
const std::string kSmpb = " 00000000 00000840 000001CA 000000000000AC44 00000000 00000000 00000000";

// The shared table holds 44 * 1024 + 68 = 45124 frames, so priming of 1024 leaves 44100. In the
// odd-length case the table leaves 41562 - 1024 = 40538 frames and 919 ms is about 40527.9; the
// gap is below one movie tick (44.1 frames), so the table's exact figure wins. In the shorter edit
// the table leaves 47104 - 2112 = 44992, which is 892 ticks of one frame away from 44100, so the
// smaller value is taken. An unusable edit list still blocks the fallback to the sample durations,
// though not the one to the comment.
INSTANTIATE_TEST_SUITE_P(
    Tracks, DeclaredLength,
    ::testing::Values(
        Case{"ffmpeg_aac", {{}, elst({{1000, 1024}}), 1000, 44100, kFfmpegAacStts}, {{44100, 1024}}},
        // 40538 frames: the edit's 919 ms is the media's rest rounded down to the millisecond.
        Case{"ffmpeg_aac_of_an_odd_length", {{}, elst({{919, 1024}}), 1000, 44100, stts({{40, 1024}, {1, 602}})},
             {{40538, 1024}}},
        Case{"ffmpeg_alac", {{}, elst({{500, 0}}), 1000, 44100, stts({{5, 4096}, {1, 1570}})}, {{22050, 0}}},
        // Whole last packet in the table: the edit, in the rate's own scale, ends the audio before it.
        Case{"edit_shorter_than_the_media", {{}, elst({{44100, 2112}}), 44100, 44100, stts({{46, 1024}})},
             {{44100, 2112}}},
        Case{"edit_of_64_bits", {{}, elst({{1000, 1024}}, true), 1000, 44100, kFfmpegAacStts}, {{44100, 1024}}},
        Case{"empty_edit_first", {{}, elst({{20, -1}, {1000, 1024}}), 1000, 44100, kFfmpegAacStts}, {{44100, 1024}}},
        Case{"edit_to_the_media_end", {{}, elst({{0, 1024}}), 1000, 44100, kFfmpegAacStts}, {{44100, 1024}}},
        Case{"media_in_another_scale", {{}, elst({{1000, 2048}}), 1000, 88200, stts({{44, 2048}, {1, 136}})},
             {{44100, 1024}}},
        Case{"edit_beyond_the_media", {{}, elst({{2000, 1024}}), 1000, 44100, kFfmpegAacStts}, {{44100, 1024}}},
        Case{"two_segments", {{}, elst({{500, 1024}, {500, 30000}}), 1000, 44100, kFfmpegAacStts}, std::nullopt},
        Case{"two_segments_and_iTunSMPB",
             {iTunSmpb(kSmpb), elst({{500, 1024}, {500, 30000}}), 1000, 44100, kFfmpegAacStts},
             {{44100, 2112}}},
        Case{"edit_at_twice_the_rate", {{}, elst({{1000, 1024, 2}}), 1000, 44100, kFfmpegAacStts}, std::nullopt},
        Case{"priming_beyond_the_media", {{}, elst({{1000, 50000}}), 1000, 44100, kFfmpegAacStts}, std::nullopt},
        Case{"movie_scale_of_0", {{}, elst({{1000, 1024}}), 0, 44100, kFfmpegAacStts}, std::nullopt},
        Case{"edit_list_claiming_more_entries", {{}, [] {
                                                   Bytes b = elst({{1000, 1024}});
                                                   // Offset 23 is the count's low byte: two box headers
                                                   // of 8, 4 bytes of version and flags, then the last
                                                   // of the count's 4. Two entries are claimed where
                                                   // the 12 bytes left hold one.
                                                   b[8 + 8 + 7] = 2;  // entry count, in 'edts' / 'elst'
                                                   return b;
                                                 }(),
                                                 1000, 44100, kFfmpegAacStts},
             std::nullopt},
        Case{"edit_list_wins_over_iTunSMPB", {iTunSmpb(kSmpb), elst({{1000, 1024}}), 1000, 44100, kFfmpegAacStts},
             {{44100, 1024}}},
        Case{"iTunSMPB_without_an_edit_list", {iTunSmpb(kSmpb), {}, 1000, 44100, stts({{46, 1024}})},
             {{44100, 2112}}},
        Case{"iTunSMPB_in_a_plain_meta", {iTunSmpb(kSmpb, false), {}, 1000, 44100, stts({{46, 1024}})},
             {{44100, 2112}}},
        Case{"broken_iTunSMPB_leaves_the_sample_durations",
             {iTunSmpb(" 00000000 00000840 000001CA"), {}, 1000, 44100, kFfmpegAacStts},
             {{45124, 0}}},
        Case{"sample_durations_alone", {{}, {}, 1000, 44100, kFfmpegAacStts}, {{45124, 0}}},
        Case{"sample_table_claiming_more_runs", {{}, {}, 1000, 44100, stts({{44, 1024}, {1, 68}}, 3)},
             std::nullopt},
        Case{"sample_durations_overflowing",
             {{}, {}, 1000, 44100, stts({{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}})},
             std::nullopt},
        Case{"media_scale_of_0", {{}, {}, 1000, 0, kFfmpegAacStts}, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Calls the text parser directly, without boxes around it.
TEST(ITunSmpb, Fields) {
  struct Row {
    const char* text;
    std::optional<ITunesGapless> expected;
  };
  // The accepted rows show that field widths are free, that either letter case works and that
  // spaces and tabs both separate. The 9-digit priming is 2^32, one more than its 32-bit field can
  // hold.
  const Row rows[] = {
      {" 00000000 00000840 000001CA 00000000003F31F6 00000000 00000000", {{2112, 458, 0x3F31F6}}},
      {"0 840 1ca 3f31f6", {{2112, 458, 0x3F31F6}}},
      {"\t00000000\t00000400\t000003BC\t000000000000AC44", {{1024, 956, 44100}}},
      {" 00000000 00000840 000001CA", std::nullopt},                     // no length
      {" 00000000 00000840 000001CA 0000000000000000", std::nullopt},    // a length of 0: unknown
      {" 00000000 0000084G 000001CA 00000000003F31F6", std::nullopt},    // not hex
      {" 00000000 100000000 000001CA 00000000003F31F6", std::nullopt},   // priming beyond 32 bits
      {" 00000000 00000840 000001CA 100000000000000000", std::nullopt},  // 17 digits
      {"", std::nullopt},
  };
  for (const Row& r : rows) {
    // Names the row in a failure message, since all rows share one test body.
    SCOPED_TRACE(r.text);
    const std::string s = r.text;
    std::optional<ITunesGapless> got = parseITunSmpb(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ASSERT_EQ(got.has_value(), r.expected.has_value());
    // Moves on to the next row where a return would skip the rest. A failed ASSERT above does end
    // the whole test.
    if (!got) continue;
    EXPECT_EQ(got->primingFrames, r.expected->primingFrames);
    EXPECT_EQ(got->paddingFrames, r.expected->paddingFrames);
    EXPECT_EQ(got->validFrames, r.expected->validFrames);
  }
}

}  // namespace
}  // namespace layer::audio

#include "platform/audiotoolbox/file/containers/mp4/mp4_declared_length.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/audiotoolbox/file/shared/byte_order.h"

namespace layer::audio {

namespace {

// Frame counts beyond this are taken for hostile values (2^62: far past any
// real track, and exact in the long double arithmetic below).
constexpr long double kMaxFrames = 4611686018427387904.0L;

// The time scale of an 'mvhd' or 'mdhd' body (they share the layout up to it); 0 when broken.
uint32_t timeScale(std::optional<BoxSpan> header) {
  if (!header || header->size < 4) return 0;
  const size_t at = header->data[0] == 1 ? 20 : 12;
  return header->size >= at + 4 ? read_be32(header->data + at) : 0;
}

// `ticks` of `scale` per second as frames at `rate`; unknown when out of range.
std::optional<long double> toFrames(uint64_t ticks, uint32_t scale, double rate) {
  if (scale == 0) return std::nullopt;
  const long double frames = static_cast<long double>(ticks) * rate / scale;
  if (!(frames <= kMaxFrames)) return std::nullopt;
  return frames;
}

// The sum of the sample table's durations, in the media's ticks.
std::optional<uint64_t> sampleTableTicks(std::optional<BoxSpan> stts) {
  if (!stts || stts->size < 8) return std::nullopt;
  const uint64_t entries = read_be32(stts->data + 4);
  if (entries > (stts->size - 8) / 8) return std::nullopt;
  uint64_t total = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = stts->data + 8 + i * 8;
    const uint64_t ticks = uint64_t{read_be32(e)} * read_be32(e + 4);  // at most 2^64 - 2^33 + 1
    if (ticks > UINT64_MAX - total) return std::nullopt;
    total += ticks;
  }
  return total;
}

// One segment of the media: from mediaTime (media ticks) for duration (movie ticks; 0: to the media's end).
struct Edit {
  uint64_t duration = 0;
  uint64_t mediaTime = 0;
};

// The edit list's one media segment at normal rate, after any empty edits
// (which only delay the start); unknown for anything else.
std::optional<Edit> singleMediaEdit(BoxSpan elst) {
  if (elst.size < 8) return std::nullopt;
  const bool wide = elst.data[0] == 1;
  const size_t entryBytes = wide ? 20 : 12;
  const uint64_t entries = read_be32(elst.data + 4);
  if (entries > (elst.size - 8) / entryBytes) return std::nullopt;
  std::optional<Edit> media;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = elst.data + 8 + i * entryBytes;
    const uint64_t duration = wide ? read_be64(e) : read_be32(e);
    const int64_t mediaTime =
        wide ? static_cast<int64_t>(read_be64(e + 8)) : static_cast<int64_t>(static_cast<int32_t>(read_be32(e + 4)));
    const uint8_t* rate = e + (wide ? 16 : 8);
    if (mediaTime == -1 && !media) continue;  // an empty edit before the media
    if (media || mediaTime < 0 || read_be16(rate) != 1 || read_be16(rate + 2) != 0) return std::nullopt;
    media = Edit{duration, static_cast<uint64_t>(mediaTime)};
  }
  return media;
}

std::optional<Mp4DeclaredLength> fromEditList(const Edit& edit, uint32_t movieScale, uint32_t mediaScale,
                                              std::optional<long double> mediaFrames, double rate) {
  const std::optional<long double> priming = toFrames(edit.mediaTime, mediaScale, rate);
  if (!priming || *priming > UINT32_MAX || (mediaFrames && *priming > *mediaFrames)) return std::nullopt;
  Mp4DeclaredLength length;
  length.primingFrames = static_cast<uint32_t>(std::llround(*priming));
  const std::optional<long double> rest =
      mediaFrames ? std::optional<long double>(std::llround(*mediaFrames) - length.primingFrames) : std::nullopt;
  if (edit.duration == 0) {  // to the media's end
    if (!rest) return std::nullopt;
    length.validFrames = static_cast<uint64_t>(*rest);
    return length;
  }
  const std::optional<long double> segment = toFrames(edit.duration, movieScale, rate);
  if (!segment) return std::nullopt;
  const long double tick = static_cast<long double>(rate) / movieScale;
  long double valid = *segment;
  if (rest) valid = std::fabs(*segment - *rest) < tick ? *rest : std::min(*segment, *rest);
  if (valid < 0.5L) return std::nullopt;
  length.validFrames = static_cast<uint64_t>(std::llround(valid));
  return length;
}

// The text of the movie's iTunSMPB comment.
std::optional<BoxSpan> iTunSmpbText(BoxSpan moov) {
  std::optional<BoxSpan> udta = childBox(moov, boxType("udta"));
  std::optional<BoxSpan> meta = udta ? childBox(*udta, boxType("meta")) : std::nullopt;
  if (!meta) return std::nullopt;
  // A full box in MP4 files, a plain one in QuickTime's: its children start with 'hdlr' either way.
  BoxSpan children = *meta;
  if (meta->size >= 12 && read_be32(meta->data + 8) == boxType("hdlr")) children = {meta->data + 4, meta->size - 4};
  std::optional<BoxSpan> ilst = childBox(children, boxType("ilst"));
  if (!ilst) return std::nullopt;
  std::optional<BoxSpan> text;
  forEachBox(*ilst, [&](uint32_t type, BoxSpan item) {
    if (type != boxType("----")) return true;
    // 'mean' and 'name' are full boxes holding a string; 'data' holds a type and a locale before its value.
    std::optional<BoxSpan> name = childBox(item, boxType("name"));
    std::optional<BoxSpan> data = childBox(item, boxType("data"));
    constexpr std::string_view kName = "iTunSMPB";
    if (!name || name->size != 4 + kName.size() || std::memcmp(name->data + 4, kName.data(), kName.size()) != 0 ||
        !data || data->size < 8) {
      return true;
    }
    text = BoxSpan{data->data + 8, data->size - 8};
    return false;
  });
  return text;
}

bool isHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<ITunesGapless> parseITunSmpb(const uint8_t* text, size_t size) {
  std::vector<uint64_t> fields;
  size_t at = 0;
  while (fields.size() < 4) {
    while (at < size && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t start = at;
    uint64_t value = 0;
    for (; at < size && isHexDigit(text[at]); ++at) {
      if (at - start == 16) return std::nullopt;  // wider than the 64 bits of the widest field
      const uint8_t c = text[at];
      value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (at == start || (at < size && text[at] != ' ' && text[at] != '\t' && text[at] != '\0')) return std::nullopt;
    fields.push_back(value);
  }
  if (fields[1] > UINT32_MAX || fields[2] > UINT32_MAX || fields[3] == 0) return std::nullopt;
  return ITunesGapless{static_cast<uint32_t>(fields[1]), static_cast<uint32_t>(fields[2]), fields[3]};
}

std::optional<Mp4DeclaredLength> readMp4DeclaredLength(BoxSpan moov, BoxSpan trak, double sampleRate) {
  if (!(sampleRate > 0)) return std::nullopt;
  std::optional<BoxSpan> mdia = childBox(trak, boxType("mdia"));
  if (!mdia) return std::nullopt;
  const uint32_t mediaScale = timeScale(childBox(*mdia, boxType("mdhd")));
  std::optional<BoxSpan> minf = childBox(*mdia, boxType("minf"));
  std::optional<BoxSpan> stbl = minf ? childBox(*minf, boxType("stbl")) : std::nullopt;
  const std::optional<uint64_t> ticks = sampleTableTicks(stbl ? childBox(*stbl, boxType("stts")) : std::nullopt);
  const std::optional<long double> mediaFrames = ticks ? toFrames(*ticks, mediaScale, sampleRate) : std::nullopt;

  std::optional<BoxSpan> edts = childBox(trak, boxType("edts"));
  std::optional<BoxSpan> elst = edts ? childBox(*edts, boxType("elst")) : std::nullopt;
  if (elst) {
    if (std::optional<Edit> edit = singleMediaEdit(*elst)) {
      const uint32_t movieScale = timeScale(childBox(moov, boxType("mvhd")));
      if (auto length = fromEditList(*edit, movieScale, mediaScale, mediaFrames, sampleRate)) return length;
    }
  }
  if (std::optional<BoxSpan> text = iTunSmpbText(moov)) {
    if (std::optional<ITunesGapless> gapless = parseITunSmpb(text->data, text->size)) {
      return Mp4DeclaredLength{gapless->validFrames, gapless->primingFrames};
    }
  }
  if (elst || !mediaFrames || *mediaFrames < 0.5L) return std::nullopt;
  return Mp4DeclaredLength{static_cast<uint64_t>(std::llround(*mediaFrames)), 0};
}

}  // namespace layer::audio

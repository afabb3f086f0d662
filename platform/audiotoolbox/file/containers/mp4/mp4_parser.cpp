/*
 * Walks the top-level boxes of the input, reads the brand and the whole movie box, and turns the
 * sample table of the first usable audio track into packet offsets and sizes. step() takes a box's
 * header and its body in separate calls, with state_, boxType_ and boxBytes_ carrying the box
 * between them. readMovie() picks the track through readSampleEntry(), places its packets with
 * buildSamples() and fills info_, all before anything is announced. A scanning parse then
 * announces every packet at once from the table, while a stream steps through samples_ as the
 * bytes arrive.
 */
#include "platform/audiotoolbox/file/containers/mp4/mp4_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/file/containers/mp4/mp4_boxes.h"
#include "platform/audiotoolbox/file/containers/mp4/mp4_declared_length.h"
#include "platform/audiotoolbox/file/shared/alac_config.h"
#include "platform/audiotoolbox/file/shared/byte_order.h"
#include "platform/audiotoolbox/file/shared/flac_metadata.h"
#include "platform/audiotoolbox/file/shared/mpeg4_descriptors.h"
#include "platform/audiotoolbox/file/shared/pcm_format.h"

namespace layer::audio {

namespace {

// 'moov' is read whole; beyond this it is taken for a hostile size.
constexpr uint64_t kMaxMovieBytes = 256u << 20;
// A constant sample size lets a few bytes claim any number of packets: files
// bound them by their size, streams (whose size is unknown) by this.
constexpr uint64_t kMaxStreamConstantSizePackets = 1u << 20;

// What one audio track holds.
struct Track {
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> cookie;
  uint32_t packetSizeBound = 0;          // the codec's limit
  uint32_t declaredPacketSizeBound = 0;  // what the codec's config declares
  // Both spans are views into the movie body given to readMovie(), so a Track is of use only while
  // those bytes stay in place.
  BoxSpan trak;
  BoxSpan stbl;
};

// The codec of a sample entry; false when it is not one these services read.
bool readSampleEntry(uint32_t type, BoxSpan entry, Track& track) {
  // SampleEntry (8) + AudioSampleEntry fields (20), the QuickTime versions longer.
  if (entry.size < 28) return false;
  const uint8_t* p = entry.data;
  uint32_t version = read_be16(p + 8);
  uint32_t channels = read_be16(p + 16);
  // The rate is 16.16 fixed point: 0xAC440000 / 65536 gives 44100.
  double rate = read_be32(p + 24) / 65536.0;
  // Child boxes start after the fixed fields: at 28 for version 0, at 44 for version 1 and at 64
  // for version 2. Version 2 also keeps its rate and channel count beyond byte 28, so its size is
  // checked before they are read.
  size_t children = 28;
  if (version == 1) {
    children += 16;
  } else if (version == 2) {
    if (entry.size < 64) return false;
    rate = read_be_float64(p + 32);
    channels = read_be32(p + 40);
    children += 36;
  }
  if (children > entry.size) return false;
  BoxSpan boxes{p + children, entry.size - children};
  // 'esds' is either a direct child of the entry or, in QuickTime files, nested one level down in
  // 'wave'.
  std::optional<BoxSpan> esds = childBox(boxes, boxType("esds"));
  if (!esds) {
    if (std::optional<BoxSpan> wave = childBox(boxes, boxType("wave"))) esds = childBox(*wave, boxType("esds"));
  }
  // The first four bytes of 'esds' are version and flags; the descriptor starts after them, and
  // the cookie below leaves them out too.
  if (type == boxType("mp4a") && esds && esds->size > 4) {
    std::optional<EsDescriptor> es = parseEsDescriptor(esds->data + 4, esds->size - 4);
    if (!es) return false;
    // These object types mean MP3 inside an 'mp4a' entry. Changing the type here lets the MP3
    // branch below build the format from the entry's own rate and channels.
    if (es->objectTypeIndication == 0x6B || es->objectTypeIndication == 0x69) {
      type = boxType(".mp3");
    } else {
      std::optional<AudioSpecificConfig> config =
          parseAudioSpecificConfig(es->decoderSpecificInfo.data(), es->decoderSpecificInfo.size());
      std::optional<AudioStreamBasicDescription> format = config ? aacFormat(*config, channels) : std::nullopt;
      if (!format) return false;
      track.format = *format;
      track.cookie.assign(esds->data + 4, esds->data + esds->size);
      track.packetSizeBound = aacPacketSizeBound(format->mChannelsPerFrame);
      return true;
    }
  }
  if (type == boxType(".mp3") || type == boxType("mp3 ")) {
    if (!plausibleRate(rate) || (channels != 1 && channels != 2)) return false;
    AudioStreamBasicDescription& f = track.format;
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatMPEGLayer3;
    // Layer III frames hold 1152 samples at 32000 Hz and above but 576 at the lower MPEG-2 rates,
    // so 44100 gives 1152 and 22050 gives 576.
    f.mFramesPerPacket = rate < 32000 ? 576 : 1152;
    f.mChannelsPerFrame = channels;
    return true;
  }
  if (type == boxType("alac")) {
    // The config box has the same type as the sample entry around it, so this looks for an 'alac'
    // inside the 'alac' entry. Its four version and flag bytes are skipped.
    std::optional<BoxSpan> config = childBox(boxes, boxType("alac"));
    if (!config || config->size < 4) return false;
    std::optional<AlacConfig> alac = findAlacConfig(config->data + 4, config->size - 4);
    if (!alac) return false;
    track.format = alac->format;
    track.cookie = alac->bytes;
    track.declaredPacketSizeBound = alac->maxFrameBytes;
    return true;
  }
  if (type == boxType("fLaC")) {
    std::optional<BoxSpan> dfla = childBox(boxes, boxType("dfLa"));
    // FullBox, then metadata blocks; STREAMINFO comes first.
    if (!dfla || dfla->size < 8 + kFlacStreamInfoBytes || (dfla->data[4] & 0x7F) != 0) return false;
    // Eight bytes come before the STREAMINFO body: four of version and flags, then a four-byte
    // metadata block header. The check above masks off that header's last-block bit and wants
    // block type 0.
    const uint8_t* info = dfla->data + 8;
    std::optional<FlacStreamInfo> streamInfo = parseFlacStreamInfo(info, kFlacStreamInfoBytes);
    if (!streamInfo) return false;
    track.format = streamInfo->format();
    track.cookie.assign(info, info + kFlacStreamInfoBytes);
    track.declaredPacketSizeBound = streamInfo->frameSizeBound();
    return true;
  }
  // Reached by unknown types and also by 'mp4a' without a usable 'esds', since AAC cannot be
  // described without its config.
  return false;
}

// Every packet's place from the sample table; `inputSize` drops packets
// beyond a truncated file's end.
OSStatus buildSamples(BoxSpan stbl, std::optional<uint64_t> inputSize, std::vector<TablePacket>& out) {
  std::optional<BoxSpan> stsz = childBox(stbl, boxType("stsz"));
  std::optional<BoxSpan> stz2 = childBox(stbl, boxType("stz2"));
  std::optional<BoxSpan> stsc = childBox(stbl, boxType("stsc"));
  std::optional<BoxSpan> stco = childBox(stbl, boxType("stco"));
  std::optional<BoxSpan> co64 = childBox(stbl, boxType("co64"));
  // Three tables are needed together: sizes, samples per chunk and chunk offsets. Where both forms
  // of one are present, 'stsz' is taken over 'stz2' and 'stco' over 'co64'.
  if ((!stsz && !stz2) || !stsc || (!stco && !co64)) return kAudioFileInvalidFileError;

  uint64_t sampleCount = 0;
  uint32_t constantSize = 0;
  int fieldBits = 32;
  const uint8_t* sizes = nullptr;
  if (stsz) {
    if (stsz->size < 12) return kAudioFileInvalidFileError;
    constantSize = read_be32(stsz->data + 4);
    sampleCount = read_be32(stsz->data + 8);
    // A nonzero constant size means no per-sample table follows, so `sizes` stays null and
    // sizeOf() returns the constant.
    if (constantSize == 0) {
      if (sampleCount > (stsz->size - 12) / 4) return kAudioFileInvalidFileError;
      sizes = stsz->data + 12;
    }
  } else {
    if (stz2->size < 12) return kAudioFileInvalidFileError;
    fieldBits = stz2->data[7];
    sampleCount = read_be32(stz2->data + 8);
    // The width is checked before it divides below. Ten table bytes of 4-bit fields, for instance,
    // allow 10 * 8 / 4 = 20 samples.
    if (fieldBits != 4 && fieldBits != 8 && fieldBits != 16) return kAudioFileInvalidFileError;
    if (sampleCount > (stz2->size - 12) * 8 / fieldBits) return kAudioFileInvalidFileError;
    sizes = stz2->data + 12;
  }
  auto sizeOf = [&](uint64_t i) -> uint32_t {
    if (!sizes) return constantSize;
    if (fieldBits == 32) return read_be32(sizes + i * 4);
    if (fieldBits == 16) return read_be16(sizes + i * 2);
    if (fieldBits == 8) return sizes[i];
    // Two 4-bit sizes share a byte, the even sample in the high half: 0x5A gives 5 for sample 0
    // and 10 for sample 1.
    return (i & 1) ? (sizes[i / 2] & 0xF) : (sizes[i / 2] >> 4);
  };

  bool wide = !stco;
  BoxSpan offsets = wide ? *co64 : *stco;
  if (offsets.size < 8) return kAudioFileInvalidFileError;
  uint64_t chunkCount = read_be32(offsets.data + 4);
  // The chunk and run counts are held against the bytes really in their boxes, which keeps the
  // table reads in the loops below in bounds.
  if (chunkCount > (offsets.size - 8) / (wide ? 8 : 4)) return kAudioFileInvalidFileError;
  if (stsc->size < 8) return kAudioFileInvalidFileError;
  uint64_t runs = read_be32(stsc->data + 4);
  if (runs > (stsc->size - 8) / 12) return kAudioFileInvalidFileError;

  // With no table to check the count against, it is cut to what could fit: 1,000,000 input bytes
  // at 4 bytes a sample allow 250,000. This has to come before reserve(), which would otherwise
  // allocate whatever the file claims.
  if (constantSize != 0) {
    uint64_t limit = inputSize ? *inputSize / constantSize : kMaxStreamConstantSizePackets;
    sampleCount = std::min(sampleCount, limit);
  }
  out.clear();
  out.reserve(static_cast<size_t>(sampleCount));
  uint64_t sample = 0;
  // Each 'stsc' entry holds from its first chunk up to the next entry's. With four chunks and
  // entries (chunk 1, 3 samples) and (chunk 3, 2 samples), chunks 1 and 2 hold 3 samples each and
  // chunks 3 and 4 hold 2, 10 in all.
  for (uint64_t r = 0; r < runs && sample < sampleCount; ++r) {
    const uint8_t* e = stsc->data + 8 + r * 12;
    uint64_t firstChunk = read_be32(e);
    uint64_t perChunk = read_be32(e + 4);
    // The last run has no successor, so it ends just past the last chunk.
    uint64_t nextFirst = r + 1 < runs ? read_be32(e + 12) : chunkCount + 1;
    // Chunk numbers start at 1; a 0 would wrap in the `c - 1` index below. Two runs with the same
    // first chunk are allowed, the earlier one being empty.
    if (firstChunk == 0 || nextFirst < firstChunk) return kAudioFileInvalidFileError;
    // nextFirst comes from the file and may lie beyond the offset table, so c is held to
    // chunkCount as well.
    for (uint64_t c = firstChunk; c < nextFirst && c <= chunkCount && sample < sampleCount; ++c) {
      uint64_t at = wide ? read_be64(offsets.data + 8 + (c - 1) * 8) : read_be32(offsets.data + 8 + (c - 1) * 4);
      for (uint64_t k = 0; k < perChunk && sample < sampleCount; ++k, ++sample) {
        uint32_t size = sizeOf(sample);
        // Comparing with the space left, rather than adding `at` and `size`, cannot overflow even
        // for a 64-bit offset near the maximum.
        if (inputSize && (at > *inputSize || size > *inputSize - at)) return noErr;  // truncated: the rest is gone
        // An empty sample yields no packet but still uses up its index, so the sizes of later
        // samples stay lined up. The packet count can therefore be lower than the table's sample
        // count.
        if (size > 0) out.push_back({at, size, 0});
        // Samples in a chunk lie back to back, so only the chunk's start is stored and the rest is
        // summed.
        at += size;
      }
    }
  }
  return noErr;
}

}  // namespace

bool looksLikeMp4(const uint8_t* p, size_t size) {
  if (size < 8) return false;
  // A box is a four-byte size and then its type. 'ftyp' need not come first: QuickTime files may
  // open with one of the others.
  uint32_t type = read_be32(p + 4);
  return type == boxType("ftyp") || type == boxType("moov") || type == boxType("mdat") || type == boxType("wide") ||
         type == boxType("free") || type == boxType("skip");
}

Mp4Parser::Mp4Parser(const ParseContext& context) : ContainerParser(context) { info_.fileType = kAudioFileMPEG4Type; }

// In the callback, returning true moves on to the next box and false ends the search, so a track
// that is not sound or has an unreadable codec is passed over and the first usable one wins.
OSStatus Mp4Parser::readMovie(const uint8_t* data, size_t size) {
  std::optional<Track> found;
  bool broken = !forEachBox(BoxSpan{data, size}, [&](uint32_t type, BoxSpan trak) {
    if (type != boxType("trak")) return true;
    std::optional<BoxSpan> mdia = childBox(trak, boxType("mdia"));
    std::optional<BoxSpan> hdlr = mdia ? childBox(*mdia, boxType("hdlr")) : std::nullopt;
    if (!hdlr || hdlr->size < 12 || read_be32(hdlr->data + 8) != boxType("soun")) return true;
    std::optional<BoxSpan> minf = childBox(*mdia, boxType("minf"));
    std::optional<BoxSpan> stbl = minf ? childBox(*minf, boxType("stbl")) : std::nullopt;
    std::optional<BoxSpan> stsd = stbl ? childBox(*stbl, boxType("stsd")) : std::nullopt;
    // Four bytes of version and flags and the entry count come before the first sample entry at
    // byte 8.
    if (!stsd || stsd->size < 8 || read_be32(stsd->data + 4) == 0) return true;
    Track track;
    bool usable = false;
    forEachBox(BoxSpan{stsd->data + 8, stsd->size - 8}, [&](uint32_t entryType, BoxSpan entry) {
      usable = readSampleEntry(entryType, entry, track);
      return false;  // only the first entry describes the samples
    });
    if (!usable) return true;
    track.trak = trak;
    track.stbl = *stbl;
    found = track;
    return false;
  });
  // Damage matters only if no track was found. An intact movie without a usable audio track is
  // reported as unsupported data, not as an invalid file.
  if (broken && !found) return kAudioFileInvalidFileError;
  if (!found) return kAudioFileUnsupportedDataFormatError;
  std::vector<TablePacket> packets;
  // The format is put into info_ only once the sample table has proved readable.
  if (OSStatus s = buildSamples(found->stbl, context().inputSize, packets)) return s;
  info_.format = found->format;
  info_.hasFormat = true;
  info_.magicCookie = std::move(found->cookie);
  info_.packetSizeUpperBound = found->packetSizeBound;
  info_.declaredPacketSizeBound = found->declaredPacketSizeBound;
  info_.packetCount = packets.size();
  if (std::optional<Mp4DeclaredLength> length =
          readMp4DeclaredLength(BoxSpan{data, size}, found->trak, found->format.mSampleRate)) {
    info_.validFrames = length->validFrames;
    info_.primingFrames = length->primingFrames;
  }
  // The first packet in table order, which need not be the lowest offset in the file.
  if (!packets.empty()) info_.dataOffset = packets.front().offset;
  // The packets are moved away here, so their count and first offset have to be taken beforehand.
  // When begin() returns false only a scanning parse can go on, because it announces from the
  // table and does not step from packet to packet.
  if (!samples_.begin(std::move(packets)) && !scanning()) return kAudioFileStreamError_NotOptimized;
  return noErr;
}

Step Mp4Parser::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  switch (state_) {
    case State::BoxHeader: {
      // A 32-bit size of 1 means the real size follows as 64 bits, making the header 16 bytes
      // long. Input that ends without a full header is an error only if no movie has been read.
      if (size < 8 || (size < 16 && read_be32(data) == 1)) {
        if (!atEnd) return Step::needMore(size < 8 ? 8 : 16);
        return sawMovie_ ? Step::done() : Step::failed(kAudioFileInvalidFileError);
      }
      uint64_t boxSize = read_be32(data);
      boxType_ = read_be32(data + 4);
      size_t header = 8;
      if (boxSize == 1) {
        boxSize = read_be64(data + 8);
        header = 16;
      }
      std::optional<uint64_t> left = bytesAfter(offset);
      // Size 0 means the box runs to the end of the input, so it becomes the bytes left where the
      // length is known.
      if (boxSize == 0) {
        if (!left) {
          if (boxType_ != boxType("mdat")) return Step::failed(kAudioFileInvalidFileError);
          boxSize = UINT64_MAX;  // a stream's last box
        } else {
          boxSize = *left;
        }
      }
      // Without this check a size smaller than its own header, such as 4, would wrap in the
      // subtraction below. UINT64_MAX is kept as it is to mark a box without a known end.
      if (boxSize < header) return Step::failed(kAudioFileInvalidFileError);
      boxBytes_ = boxSize == UINT64_MAX ? UINT64_MAX : boxSize - header;
      // Only the header is consumed, so the next call starts at the body. A brand box outside
      // these limits is skipped like any other, leaving the file type at its default.
      if (boxType_ == boxType("ftyp") && boxBytes_ >= 4 && boxBytes_ <= 4096) {
        state_ = State::Box;
        return Step::consumed(header);
      }
      if (boxType_ == boxType("moov")) {
        if (sawMovie_) return Step::skip(boxSize);  // only the first counts
        // Refused before any of the body is asked for, since State::Box needs all of it in memory
        // at once.
        if (boxBytes_ > kMaxMovieBytes || (left && boxSize > *left)) return Step::failed(kAudioFileInvalidFileError);
        state_ = State::Box;
        return Step::consumed(header);
      }
      // After the movie a stream is in State::Samples, so an 'mdat' seen here comes before its
      // table.
      if (boxType_ == boxType("mdat") && !scanning()) {
        return Step::failed(kAudioFileStreamError_NotOptimized);  // a stream cannot keep packets it cannot place
      }
      if (boxSize == UINT64_MAX) return Step::done();
      return Step::skip(boxSize);
    }
    case State::Box: {
      if (size < boxBytes_) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(boxBytes_);
      // Set before the body is looked at, so the next call expects a box header; a stream's 'moov'
      // changes it again below.
      state_ = State::BoxHeader;
      if (boxType_ == boxType("ftyp")) {
        // Only the major brand, the first four bytes, decides between M4A and the MPEG-4 default.
        uint32_t brand = read_be32(data);
        if (brand == boxType("M4A ") || brand == boxType("M4B ") || brand == boxType("M4P "))
          info_.fileType = kAudioFileM4AType;
        return Step::consumed(boxBytes_);
      }
      sawMovie_ = true;
      if (OSStatus s = readMovie(data, static_cast<size_t>(boxBytes_))) return Step::failed(s);
      // Must follow readMovie(), which fills in the format and packet count, and precede the
      // packets themselves.
      announceReady();
      if (scanning()) {
        samples_.announceAll(events());
        return Step::done();
      }
      // The sample table places every packet: go from one to the next over whatever lies between.
      state_ = State::Samples;
      return Step::consumed(boxBytes_);
    }
    case State::Samples: {
      // The result is returned even when it finishes the run; State::End answers from the next
      // call on.
      Step s = samples_.step(data, size, offset, atEnd, events());
      if (samples_.finished()) state_ = State::End;
      return s;
    }
    case State::End:
      return Step::done();
  }
  return Step::failed(kAudioFileInvalidFileError);
}

}  // namespace layer::audio

#include "platform/audiotoolbox/file/containers/mp4/mp4_parser.h"

#include <algorithm>
#include <cstring>
#include <functional>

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

constexpr uint32_t box(const char (&code)[5]) { return fourCharCode(code); }

// A box body in memory.
struct Span {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Calls `visit` with each child box (type, body) of a box body; false when a child's size is broken.
bool forEachBox(Span body, const std::function<bool(uint32_t, Span)>& visit) {
  size_t at = 0;
  while (body.size - at >= 8) {
    uint64_t size = read_be32(body.data + at);
    uint32_t type = read_be32(body.data + at + 4);
    size_t header = 8;
    if (size == 1) {
      if (body.size - at < 16) return false;
      size = read_be64(body.data + at + 8);
      header = 16;
    } else if (size == 0) {
      size = body.size - at;
    }
    if (size < header || size > body.size - at) return false;
    if (!visit(type, Span{body.data + at + header, static_cast<size_t>(size - header)})) return true;
    at += static_cast<size_t>(size);
  }
  return true;
}

std::optional<Span> child(Span body, uint32_t type) {
  std::optional<Span> found;
  forEachBox(body, [&](uint32_t t, Span s) {
    if (t != type) return true;
    found = s;
    return false;
  });
  return found;
}

// What one audio track holds.
struct Track {
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> cookie;
  uint32_t packetSizeBound = 0;          // the codec's limit
  uint32_t declaredPacketSizeBound = 0;  // what the codec's config declares
  Span stbl;
};

// The codec of a sample entry; false when it is not one these services read.
bool readSampleEntry(uint32_t type, Span entry, Track& track) {
  // SampleEntry (8) + AudioSampleEntry fields (20), the QuickTime versions longer.
  if (entry.size < 28) return false;
  const uint8_t* p = entry.data;
  uint32_t version = read_be16(p + 8);
  uint32_t channels = read_be16(p + 16);
  double rate = read_be32(p + 24) / 65536.0;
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
  Span boxes{p + children, entry.size - children};
  std::optional<Span> esds = child(boxes, box("esds"));
  if (!esds) {
    if (std::optional<Span> wave = child(boxes, box("wave"))) esds = child(*wave, box("esds"));
  }
  if (type == box("mp4a") && esds && esds->size > 4) {
    std::optional<EsDescriptor> es = parseEsDescriptor(esds->data + 4, esds->size - 4);
    if (!es) return false;
    if (es->objectTypeIndication == 0x6B || es->objectTypeIndication == 0x69) {
      type = box(".mp3");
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
  if (type == box(".mp3") || type == box("mp3 ")) {
    if (!plausibleRate(rate) || (channels != 1 && channels != 2)) return false;
    AudioStreamBasicDescription& f = track.format;
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatMPEGLayer3;
    f.mFramesPerPacket = rate < 32000 ? 576 : 1152;
    f.mChannelsPerFrame = channels;
    return true;
  }
  if (type == box("alac")) {
    std::optional<Span> config = child(boxes, box("alac"));
    if (!config || config->size < 4) return false;
    std::optional<AlacConfig> alac = findAlacConfig(config->data + 4, config->size - 4);
    if (!alac) return false;
    track.format = alac->format;
    track.cookie = alac->bytes;
    track.declaredPacketSizeBound = alac->maxFrameBytes;
    return true;
  }
  if (type == box("fLaC")) {
    std::optional<Span> dfla = child(boxes, box("dfLa"));
    // FullBox, then metadata blocks; STREAMINFO comes first.
    if (!dfla || dfla->size < 8 + kFlacStreamInfoBytes || (dfla->data[4] & 0x7F) != 0) return false;
    const uint8_t* info = dfla->data + 8;
    std::optional<FlacStreamInfo> streamInfo = parseFlacStreamInfo(info, kFlacStreamInfoBytes);
    if (!streamInfo) return false;
    track.format = streamInfo->format();
    track.cookie.assign(info, info + kFlacStreamInfoBytes);
    track.declaredPacketSizeBound = streamInfo->frameSizeBound();
    return true;
  }
  return false;
}

// Every packet's place from the sample table; `inputSize` drops packets
// beyond a truncated file's end.
OSStatus buildSamples(Span stbl, std::optional<uint64_t> inputSize, std::vector<TablePacket>& out) {
  std::optional<Span> stsz = child(stbl, box("stsz"));
  std::optional<Span> stz2 = child(stbl, box("stz2"));
  std::optional<Span> stsc = child(stbl, box("stsc"));
  std::optional<Span> stco = child(stbl, box("stco"));
  std::optional<Span> co64 = child(stbl, box("co64"));
  if ((!stsz && !stz2) || !stsc || (!stco && !co64)) return kAudioFileInvalidFileError;

  uint64_t sampleCount = 0;
  uint32_t constantSize = 0;
  int fieldBits = 32;
  const uint8_t* sizes = nullptr;
  if (stsz) {
    if (stsz->size < 12) return kAudioFileInvalidFileError;
    constantSize = read_be32(stsz->data + 4);
    sampleCount = read_be32(stsz->data + 8);
    if (constantSize == 0) {
      if (sampleCount > (stsz->size - 12) / 4) return kAudioFileInvalidFileError;
      sizes = stsz->data + 12;
    }
  } else {
    if (stz2->size < 12) return kAudioFileInvalidFileError;
    fieldBits = stz2->data[7];
    sampleCount = read_be32(stz2->data + 8);
    if (fieldBits != 4 && fieldBits != 8 && fieldBits != 16) return kAudioFileInvalidFileError;
    if (sampleCount > (stz2->size - 12) * 8 / fieldBits) return kAudioFileInvalidFileError;
    sizes = stz2->data + 12;
  }
  auto sizeOf = [&](uint64_t i) -> uint32_t {
    if (!sizes) return constantSize;
    if (fieldBits == 32) return read_be32(sizes + i * 4);
    if (fieldBits == 16) return read_be16(sizes + i * 2);
    if (fieldBits == 8) return sizes[i];
    return (i & 1) ? (sizes[i / 2] & 0xF) : (sizes[i / 2] >> 4);
  };

  bool wide = !stco;
  Span offsets = wide ? *co64 : *stco;
  if (offsets.size < 8) return kAudioFileInvalidFileError;
  uint64_t chunkCount = read_be32(offsets.data + 4);
  if (chunkCount > (offsets.size - 8) / (wide ? 8 : 4)) return kAudioFileInvalidFileError;
  if (stsc->size < 8) return kAudioFileInvalidFileError;
  uint64_t runs = read_be32(stsc->data + 4);
  if (runs > (stsc->size - 8) / 12) return kAudioFileInvalidFileError;

  if (constantSize != 0) {
    uint64_t limit = inputSize ? *inputSize / constantSize : kMaxStreamConstantSizePackets;
    sampleCount = std::min(sampleCount, limit);
  }
  out.clear();
  out.reserve(static_cast<size_t>(sampleCount));
  uint64_t sample = 0;
  for (uint64_t r = 0; r < runs && sample < sampleCount; ++r) {
    const uint8_t* e = stsc->data + 8 + r * 12;
    uint64_t firstChunk = read_be32(e);
    uint64_t perChunk = read_be32(e + 4);
    uint64_t nextFirst = r + 1 < runs ? read_be32(e + 12) : chunkCount + 1;
    if (firstChunk == 0 || nextFirst < firstChunk) return kAudioFileInvalidFileError;
    for (uint64_t c = firstChunk; c < nextFirst && c <= chunkCount && sample < sampleCount; ++c) {
      uint64_t at = wide ? read_be64(offsets.data + 8 + (c - 1) * 8) : read_be32(offsets.data + 8 + (c - 1) * 4);
      for (uint64_t k = 0; k < perChunk && sample < sampleCount; ++k, ++sample) {
        uint32_t size = sizeOf(sample);
        if (inputSize && (at > *inputSize || size > *inputSize - at)) return noErr;  // truncated: the rest is gone
        if (size > 0) out.push_back({at, size, 0});
        at += size;
      }
    }
  }
  return noErr;
}

}  // namespace

bool looksLikeMp4(const uint8_t* p, size_t size) {
  if (size < 8) return false;
  uint32_t type = read_be32(p + 4);
  return type == box("ftyp") || type == box("moov") || type == box("mdat") || type == box("wide") ||
         type == box("free") || type == box("skip");
}

Mp4Parser::Mp4Parser(const ParseContext& context) : ContainerParser(context) { info_.fileType = kAudioFileMPEG4Type; }

OSStatus Mp4Parser::readMovie(const uint8_t* data, size_t size) {
  std::optional<Track> found;
  bool broken = !forEachBox(Span{data, size}, [&](uint32_t type, Span trak) {
    if (type != box("trak")) return true;
    std::optional<Span> mdia = child(trak, box("mdia"));
    std::optional<Span> hdlr = mdia ? child(*mdia, box("hdlr")) : std::nullopt;
    if (!hdlr || hdlr->size < 12 || read_be32(hdlr->data + 8) != box("soun")) return true;
    std::optional<Span> minf = child(*mdia, box("minf"));
    std::optional<Span> stbl = minf ? child(*minf, box("stbl")) : std::nullopt;
    std::optional<Span> stsd = stbl ? child(*stbl, box("stsd")) : std::nullopt;
    if (!stsd || stsd->size < 8 || read_be32(stsd->data + 4) == 0) return true;
    Track track;
    bool usable = false;
    forEachBox(Span{stsd->data + 8, stsd->size - 8}, [&](uint32_t entryType, Span entry) {
      usable = readSampleEntry(entryType, entry, track);
      return false;  // only the first entry describes the samples
    });
    if (!usable) return true;
    track.stbl = *stbl;
    found = track;
    return false;
  });
  if (broken && !found) return kAudioFileInvalidFileError;
  if (!found) return kAudioFileUnsupportedDataFormatError;
  std::vector<TablePacket> packets;
  if (OSStatus s = buildSamples(found->stbl, context().inputSize, packets)) return s;
  info_.format = found->format;
  info_.hasFormat = true;
  info_.magicCookie = std::move(found->cookie);
  info_.packetSizeUpperBound = found->packetSizeBound;
  info_.declaredPacketSizeBound = found->declaredPacketSizeBound;
  info_.packetCount = packets.size();
  if (!packets.empty()) info_.dataOffset = packets.front().offset;
  if (!samples_.begin(std::move(packets)) && !scanning()) return kAudioFileStreamError_NotOptimized;
  return noErr;
}

Step Mp4Parser::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  switch (state_) {
    case State::BoxHeader: {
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
      if (boxSize == 0) {
        if (!left) {
          if (boxType_ != box("mdat")) return Step::failed(kAudioFileInvalidFileError);
          boxSize = UINT64_MAX;  // a stream's last box
        } else {
          boxSize = *left;
        }
      }
      if (boxSize < header) return Step::failed(kAudioFileInvalidFileError);
      boxBytes_ = boxSize == UINT64_MAX ? UINT64_MAX : boxSize - header;
      if (boxType_ == box("ftyp") && boxBytes_ >= 4 && boxBytes_ <= 4096) {
        state_ = State::Box;
        return Step::consumed(header);
      }
      if (boxType_ == box("moov")) {
        if (sawMovie_) return Step::skip(boxSize);  // only the first counts
        if (boxBytes_ > kMaxMovieBytes || (left && boxSize > *left)) return Step::failed(kAudioFileInvalidFileError);
        state_ = State::Box;
        return Step::consumed(header);
      }
      if (boxType_ == box("mdat") && !scanning()) {
        return Step::failed(kAudioFileStreamError_NotOptimized);  // a stream cannot keep packets it cannot place
      }
      if (boxSize == UINT64_MAX) return Step::done();
      return Step::skip(boxSize);
    }
    case State::Box: {
      if (size < boxBytes_) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(boxBytes_);
      state_ = State::BoxHeader;
      if (boxType_ == box("ftyp")) {
        uint32_t brand = read_be32(data);
        if (brand == box("M4A ") || brand == box("M4B ") || brand == box("M4P ")) info_.fileType = kAudioFileM4AType;
        return Step::consumed(boxBytes_);
      }
      sawMovie_ = true;
      if (OSStatus s = readMovie(data, static_cast<size_t>(boxBytes_))) return Step::failed(s);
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

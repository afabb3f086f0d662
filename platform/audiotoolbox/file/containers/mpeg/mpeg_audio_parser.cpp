#include "platform/audiotoolbox/file/containers/mpeg/mpeg_audio_parser.h"

#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

namespace layer::audio {

MpegAudioParser::MpegAudioParser(const ParseContext& context, AudioFileTypeID hint) : SyncedFrameParser(context) {
  info_.fileType = hint == kAudioFileMP2Type || hint == kAudioFileMP1Type ? hint : kAudioFileMP3Type;
}

std::optional<SyncedFrameParser::Frame> MpegAudioParser::readHeader(const uint8_t* header) const {
  std::optional<MpegAudioHeader> h = parseMpegAudioHeader(header);
  if (!h) return std::nullopt;
  return Frame{h->frameBytes, 0};
}

bool MpegAudioParser::sameStream(const uint8_t* a, const uint8_t* b) const {
  std::optional<MpegAudioHeader> x = parseMpegAudioHeader(a), y = parseMpegAudioHeader(b);
  return x && y && x->sameStream(*y);
}

OSStatus MpegAudioParser::lockStream(const uint8_t* header, uint64_t offset) {
  MpegAudioHeader h = *parseMpegAudioHeader(header);
  static constexpr AudioFormatID kFormats[] = {kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3};
  static constexpr AudioFileTypeID kTypes[] = {kAudioFileMP1Type, kAudioFileMP2Type, kAudioFileMP3Type};
  AudioStreamBasicDescription& f = info_.format;
  f = {};
  f.mSampleRate = h.sampleRate;
  f.mFormatID = kFormats[h.layer - 1];
  f.mFramesPerPacket = h.samplesPerFrame;
  f.mChannelsPerFrame = h.channels;
  info_.fileType = kTypes[h.layer - 1];
  info_.hasFormat = true;
  info_.packetSizeUpperBound = h.largestFrameBytes();
  info_.dataOffset = offset;
  return noErr;
}

bool MpegAudioParser::isMetadataFrame(const uint8_t* data, const Frame&) {
  std::optional<MpegAudioHeader> h = parseMpegAudioHeader(data);
  bool headerFrame = false;
  std::optional<uint64_t> frames = mpegHeaderFrameCount(*h, data, headerFrame);
  if (frames) info_.packetCount = *frames;
  return headerFrame;
}

bool looksLikeMpegAudio(const uint8_t* data, size_t size) {
  if (size < kMpegHeaderBytes) return false;
  std::optional<MpegAudioHeader> first = parseMpegAudioHeader(data);
  if (!first) return false;
  if (first->frameBytes == size) return true;
  if (first->frameBytes + kMpegHeaderBytes > size) return false;
  std::optional<MpegAudioHeader> second = parseMpegAudioHeader(data + first->frameBytes);
  return second && first->sameStream(*second);
}

}  // namespace layer::audio

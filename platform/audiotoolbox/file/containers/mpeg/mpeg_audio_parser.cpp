/*
 * Gives SyncedFrameParser the rules of MPEG audio: a frame's length, whether two headers belong to
 * one stream, and the format that the first header implies. A header frame at the start is used up
 * by isMetadataFrame(), which leaves its declared bitrate and constancy in members.
 * frameFollowed() later weighs those against the bitrates of the frames it sees and updates info_
 * each time.
 */
#include "platform/audiotoolbox/file/containers/mpeg/mpeg_audio_parser.h"

#include <algorithm>

#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

namespace layer::audio {

MpegAudioParser::MpegAudioParser(const ParseContext& context, AudioFileTypeID hint) : SyncedFrameParser(context) {
  // Only a starting value: lockStream() replaces it with the type that matches the layer found in
  // the data.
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
  // The header must already have parsed, as the result is used without a check.
  MpegAudioHeader h = *parseMpegAudioHeader(header);
  static constexpr AudioFormatID kFormats[] = {kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3};
  static constexpr AudioFileTypeID kTypes[] = {kAudioFileMP1Type, kAudioFileMP2Type, kAudioFileMP3Type};
  AudioStreamBasicDescription& f = info_.format;
  f = {};
  f.mSampleRate = h.sampleRate;
  // Layers count from 1 and the tables from 0, so layer 3 picks index 2, MP3.
  f.mFormatID = kFormats[h.layer - 1];
  f.mFramesPerPacket = h.samplesPerFrame;
  f.mChannelsPerFrame = h.channels;
  info_.fileType = kTypes[h.layer - 1];
  info_.hasFormat = true;
  // Later frames may use a higher bitrate than this one, so the bound is the largest frame and not
  // this frame's length.
  info_.packetSizeUpperBound = h.largestFrameBytes();
  info_.dataOffset = offset;
  return noErr;
}

// Besides answering the question, this stores what the header frame declares, so calling it
// changes the state that frameFollowed() relies on.
bool MpegAudioParser::isMetadataFrame(const uint8_t* data, const Frame&) {
  std::optional<MpegAudioHeader> h = parseMpegAudioHeader(data);
  std::optional<MpegHeaderFrame> declared = parseMpegHeaderFrame(*h, data);
  if (!declared) return false;
  if (declared->frames) info_.packetCount = *declared->frames;
  if (declared->frames && declared->bytes && *declared->frames > 0) {
    // The average over the whole file, which a stream's first bytes cannot give otherwise.
    const double seconds = static_cast<double>(*declared->frames) * h->samplesPerFrame / h->sampleRate;
    // For 1000 frames of 1152 samples at 48000 Hz the length is 24 seconds, and 384,000 bytes then
    // give 128,000 bits per second. The cap keeps the value within 32 bits for the cast.
    declaredBitRate_ = static_cast<uint32_t>(std::min(static_cast<double>(*declared->bytes) * 8 / seconds, 4.0e9));
  }
  declaredConstant_ = declared->constantBitRate;
  if (declared->frames && declared->encoderDelay && declared->encoderPadding) {
    // The decoder's output starts with the encoder's delay and its own; the
    // padding ends it, less what the decoder's delay already took.
    const uint64_t total = *declared->frames * h->samplesPerFrame;
    const uint64_t trimmed = uint64_t{*declared->encoderDelay} + *declared->encoderPadding;
    // For 100 frames of 1152 samples the total is 115,200; a delay of 576 and padding of 1,000
    // leave 113,624 valid. A larger trim than the total would wrap, so it leaves both fields
    // untouched.
    if (trimmed <= total) {
      info_.validFrames = total - trimmed;
      info_.primingFrames = *declared->encoderDelay + kMpegDecoderDelaySamples;
    }
  }
  firstBitRate_ = 0;  // the header frame's own bitrate says nothing about the audio
  return true;
}

void MpegAudioParser::frameFollowed(const uint8_t* header) {
  std::optional<MpegAudioHeader> h = parseMpegAudioHeader(header);
  if (!h) return;
  // 0 stands for no audio frame seen yet, so the first one sets the rate the others are compared
  // with.
  if (firstBitRate_ == 0) {
    firstBitRate_ = h->bitrate;
  } else if (h->bitrate != firstBitRate_) {
    bitRateVaries_ = true;
  }
  // An Info header declares constant bitrate; otherwise the frames seen tell.
  const bool constant = declaredConstant_ ? *declaredConstant_ : !bitRateVaries_;
  info_.constantBitRate = constant;
  // A stream with no header frame counts as constant until a frame's bitrate differs; from then on
  // the rate is the declared average, or 0 where none was declared.
  info_.bitRate = constant && firstBitRate_ != 0 ? firstBitRate_ : declaredBitRate_;
}

bool looksLikeMpegAudio(const uint8_t* data, size_t size) {
  if (size < kMpegHeaderBytes) return false;
  std::optional<MpegAudioHeader> first = parseMpegAudioHeader(data);
  if (!first) return false;
  // A single frame that fills the data exactly has no successor to compare with, so it is accepted
  // alone.
  if (first->frameBytes == size) return true;
  if (first->frameBytes + kMpegHeaderBytes > size) return false;
  // One header can turn up by chance in other data, so a second one has to sit exactly where the
  // first frame ends.
  std::optional<MpegAudioHeader> second = parseMpegAudioHeader(data + first->frameBytes);
  return second && first->sameStream(*second);
}

}  // namespace layer::audio

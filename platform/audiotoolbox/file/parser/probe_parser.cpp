/*
 * Picks a container parser from the leading bytes of the input and then forwards each step to it.
 * A step first skips ID3v2 tags, then tries the signature tests, then the type hint and, only
 * without a hint, searches for raw frames. Choosing consumes nothing, so the chosen parser sees
 * the same bytes from their start.
 */
#include "platform/audiotoolbox/file/parser/probe_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/file/containers/adts/adts_parser.h"
#include "platform/audiotoolbox/file/containers/aiff/aiff_parser.h"
#include "platform/audiotoolbox/file/containers/caf/caf_parser.h"
#include "platform/audiotoolbox/file/containers/flac/flac_parser.h"
#include "platform/audiotoolbox/file/containers/mp4/mp4_parser.h"
#include "platform/audiotoolbox/file/containers/mpeg/mpeg_audio_parser.h"
#include "platform/audiotoolbox/file/containers/wav/wav_parser.h"
#include "platform/audiotoolbox/file/shared/id3.h"
#include "platform/audiotoolbox/file/shared/mpeg_audio_header.h"

namespace layer::audio {

namespace {

// Bytes that settle every signature test.
constexpr size_t kSignatureBytes = 12;
// Content with no signature is searched this far for a run of MPEG or ADTS frames.
constexpr size_t kFrameSearchBytes = 64 * 1024;

class ProbeParser final : public ContainerParser {
 public:
  ProbeParser(AudioFileTypeID hint, const ParseContext& context) : ContainerParser(context), hint_(hint) {}

  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) override {
    if (inner_) return inner_->step(data, size, offset, atEnd);
    // Shorter input is judged only at its end, so that a very short file still gets its tests.
    if (size < kSignatureBytes && !atEnd) return Step::needMore(kSignatureBytes);
    // One tag is skipped per step; the next step looks again behind it, so several tags in a row
    // are passed.
    if (std::optional<uint64_t> tag = id3v2TagBytes(data, size)) return Step::skip(*tag);
    // A tag mark without its whole header must not reach recognise, where the hint alone could
    // still pick a parser for it.
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0 && size < kId3v2HeaderBytes) {
      return atEnd ? Step::failed(kAudioFileUnsupportedFileTypeError) : Step::needMore(kId3v2HeaderBytes);
    }
    inner_ = recognise(data, size);
    // A nonzero hint that recognise does not list gets no search either, and the probe fails.
    if (!inner_ && hint_ == 0) {
      // No signature: raw frames after some garbage?
      if (size < kFrameSearchBytes && !atEnd) return Step::needMore(kFrameSearchBytes);
      inner_ = searchFrames(data, size);
    }
    if (!inner_) return Step::failed(kAudioFileUnsupportedFileTypeError);
    return Step::consumed(0);
  }

  // The chosen parser stays: bytes after a discontinuity are not probed again.
  void discontinuity() override {
    if (inner_) inner_->discontinuity();
  }

  // The reference changes with the choice, so one taken before it keeps showing this object's own
  // info_.
  const StreamInfo& info() const override { return inner_ ? inner_->info() : info_; }

 private:
  // The first match wins and content goes before the hint: bytes that pass looksLikeWav get a
  // WavParser even when the hint says MP3.
  std::unique_ptr<ContainerParser> recognise(const uint8_t* data, size_t size) {
    if (looksLikeWav(data, size)) return std::make_unique<WavParser>(context_);
    if (looksLikeAiff(data, size)) return std::make_unique<AiffParser>(context_);
    if (looksLikeCaf(data, size)) return std::make_unique<CafParser>(context_);
    if (looksLikeFlac(data, size)) return std::make_unique<FlacParser>(context_);
    if (looksLikeMp4(data, size)) return std::make_unique<Mp4Parser>(context_);
    if (isAdtsSync(data, size)) return std::make_unique<AdtsParser>(context_);
    // parseMpegAudioHeader is given no size, so the length has to be tested first.
    if (size >= kMpegHeaderBytes && parseMpegAudioHeader(data)) {
      return std::make_unique<MpegAudioParser>(context_, hint_);
    }
    switch (hint_) {
      case kAudioFileWAVEType:
        return std::make_unique<WavParser>(context_);
      case kAudioFileAIFFType:
      case kAudioFileAIFCType:
        return std::make_unique<AiffParser>(context_);
      case kAudioFileCAFType:
        return std::make_unique<CafParser>(context_);
      case kAudioFileFLACType:
        return std::make_unique<FlacParser>(context_);
      case kAudioFileMP3Type:
      case kAudioFileMP2Type:
      case kAudioFileMP1Type:
        return std::make_unique<MpegAudioParser>(context_, hint_);
      case kAudioFileAAC_ADTSType:
        return std::make_unique<AdtsParser>(context_);
      case kAudioFileMPEG4Type:
      case kAudioFileM4AType:
      case kAudioFileM4BType:
      case kAudioFile3GPType:
        return std::make_unique<Mp4Parser>(context_);
      default:
        return nullptr;
    }
  }

  // Only the kind of parser is returned, not the position found, because that parser starts again
  // from the front of the data.
  std::unique_ptr<ContainerParser> searchFrames(const uint8_t* data, size_t size) {
    // More bytes than asked for may be at hand; the cap keeps the result from depending on how
    // many.
    size = std::min(size, kFrameSearchBytes);
    for (size_t i = 0; i + 1 < size; ++i) {
      if (data[i] != 0xFF) continue;
      if (looksLikeAdts(data + i, size - i)) return std::make_unique<AdtsParser>(context_);
      if (looksLikeMpegAudio(data + i, size - i)) return std::make_unique<MpegAudioParser>(context_, hint_);
    }
    return nullptr;
  }

  AudioFileTypeID hint_;
  std::unique_ptr<ContainerParser> inner_;
};

}  // namespace

// Lists 0 and the same types as the switch in recognise. A type added only here would be accepted
// as a hint, yet fail when no content test matches.
bool knownFileType(AudioFileTypeID type) {
  switch (type) {
    case 0:
    case kAudioFileWAVEType:
    case kAudioFileAIFFType:
    case kAudioFileAIFCType:
    case kAudioFileCAFType:
    case kAudioFileMP3Type:
    case kAudioFileMP2Type:
    case kAudioFileMP1Type:
    case kAudioFileAAC_ADTSType:
    case kAudioFileMPEG4Type:
    case kAudioFileM4AType:
    case kAudioFileM4BType:
    case kAudioFile3GPType:
    case kAudioFileFLACType:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<ContainerParser> createParser(AudioFileTypeID typeHint, const ParseContext& context) {
  return std::make_unique<ProbeParser>(typeHint, context);
}

}  // namespace layer::audio

#include "platform/audiotoolbox/file/parser/probe_parser.h"

#include <cstring>

#include "platform/audiotoolbox/file/containers/wav/wav_parser.h"
#include "platform/audiotoolbox/file/shared/id3.h"

namespace layer::audio {

namespace {

// Bytes that settle every signature test.
constexpr size_t kSignatureBytes = 12;

class ProbeParser final : public ContainerParser {
 public:
  ProbeParser(AudioFileTypeID hint, const ParseContext& context) : ContainerParser(context), hint_(hint) {}

  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) override {
    if (inner_) return inner_->step(data, size, offset, atEnd);
    if (size < kSignatureBytes && !atEnd) return Step::needMore(kSignatureBytes);
    if (std::optional<uint64_t> tag = id3v2TagBytes(data, size)) return Step::skip(*tag);
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0 && size < kId3v2HeaderBytes) {
      return atEnd ? Step::failed(kAudioFileUnsupportedFileTypeError) : Step::needMore(kId3v2HeaderBytes);
    }
    inner_ = recognise(data, size);
    if (!inner_) return Step::failed(kAudioFileUnsupportedFileTypeError);
    return Step::consumed(0);
  }

  void discontinuity() override {
    if (inner_) inner_->discontinuity();
  }

  const StreamInfo& info() const override { return inner_ ? inner_->info() : info_; }

 private:
  std::unique_ptr<ContainerParser> recognise(const uint8_t* data, size_t size) {
    if (looksLikeWav(data, size)) return std::make_unique<WavParser>(context_);
    switch (hint_) {
      case kAudioFileWAVEType:
        return std::make_unique<WavParser>(context_);
      default:
        return nullptr;
    }
  }

  AudioFileTypeID hint_;
  std::unique_ptr<ContainerParser> inner_;
};

}  // namespace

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

#include "platform/mediaplayer/av_foundation/internal/counted_duration.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/audio_file_stream.h"
#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::mediaplayer::internal {

namespace {

// The container is known once the parser is past the leading tags; an ID3v2
// tag with pictures may take megabytes, hence the limit well beyond them.
constexpr size_t kProbeChunkBytes = 64 * 1024;
constexpr size_t kProbeLimitBytes = 16 * 1024 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Probe {
  bool ready = false;
};

void onProperty(void* probe, AudioFileStreamID, AudioFileStreamPropertyID property, AudioFileStreamPropertyFlags*) {
  if (property == kAudioFileStreamProperty_ReadyToProducePackets) static_cast<Probe*>(probe)->ready = true;
}

void onPackets(void*, UInt32, UInt32, const void*, AudioStreamPacketDescription*) {}

bool isRawMpegAudio(AudioFileTypeID type) {
  return type == kAudioFileMP3Type || type == kAudioFileMP2Type || type == kAudioFileMP1Type;
}

// What the first bytes of the file say about it: its container, and for raw
// MPEG audio whether a header frame states the frame count.
struct Recognised {
  AudioFileTypeID type = 0;
  bool statesFrameCount = false;
};

std::optional<AudioFileTypeID> fileType(AudioFileStreamID stream) {
  AudioFileTypeID type = 0;
  UInt32 size = sizeof type;
  if (AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_FileFormat, &size, &type) != noErr) {
    return std::nullopt;
  }
  return type;
}

std::optional<Recognised> recognise(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  AudioFileStreamID stream = nullptr;
  Probe probe;
  if (AudioFileStreamOpen(&probe, onProperty, onPackets, 0, &stream) != noErr) return std::nullopt;
  std::vector<uint8_t> chunk(kProbeChunkBytes);
  size_t read = 0;
  std::optional<AudioFileTypeID> type;
  // Raw MPEG audio is read on until its first frame tells whether it is a
  // header frame; any other container is known not to be ours at once.
  while (!probe.ready && read < kProbeLimitBytes && !(type && !isRawMpegAudio(*type))) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) break;
    read += n;
    if (AudioFileStreamParseBytes(stream, static_cast<UInt32>(n), chunk.data(), 0) != noErr) break;
    type = fileType(stream);
  }
  std::optional<Recognised> result;
  if (type) {
    UInt64 packets = 0;
    UInt32 packetsSize = sizeof packets;
    result = Recognised{*type,
                        probe.ready && AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_AudioDataPacketCount,
                                                                  &packetsSize, &packets) == noErr};
  }
  AudioFileStreamClose(stream);
  return result;
}

}  // namespace

std::optional<int64_t> countedDurationNs(const std::string& uri) {
  CFURLRef url = layer::foundation::createURL(uri);
  if (url == nullptr) return std::nullopt;
  const std::optional<std::string> path = layer::foundation::fileSystemPath(url);
  std::optional<Recognised> recognised = path ? recognise(*path) : std::nullopt;
  if (!recognised || !isRawMpegAudio(recognised->type) || recognised->statesFrameCount) {
    CFRelease(url);
    return std::nullopt;
  }
  AudioFileID file = nullptr;
  const OSStatus opened = AudioFileOpenURL(url, kAudioFileReadPermission, recognised->type, &file);
  CFRelease(url);
  if (opened != noErr) return std::nullopt;
  AudioStreamBasicDescription format{};
  UInt32 formatSize = sizeof format;
  UInt64 packets = 0;
  UInt32 packetsSize = sizeof packets;
  const bool known =
      AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &formatSize, &format) == noErr &&
      AudioFileGetProperty(file, kAudioFilePropertyAudioDataPacketCount, &packetsSize, &packets) == noErr &&
      format.mSampleRate > 0 && format.mFramesPerPacket > 0;
  AudioFileClose(file);
  if (!known) return std::nullopt;
  const double seconds = static_cast<double>(packets) * format.mFramesPerPacket / format.mSampleRate;
  return static_cast<int64_t>(seconds * 1e9);
}

}  // namespace layer::mediaplayer::internal

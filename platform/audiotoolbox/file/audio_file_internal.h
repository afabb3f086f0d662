// Opening an audio file over any byte source (the public call opens a path);
// the fuzz target opens in-memory files through this.
#pragma once

#include <memory>

#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/file/byte_source.h"

namespace layer::audio {

OSStatus openAudioFile(std::unique_ptr<ByteSource> source, AudioFileTypeID typeHint, AudioFileID* outAudioFile);
// Bytes of memory the open file's packet table holds (for the benchmark).
size_t packetTableMemoryBytes(AudioFileID file);

}  // namespace layer::audio

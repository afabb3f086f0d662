// The common walk of chunked containers (WAV, AIFF/AIFC, CAF): a file header,
// then chunks of id and size; some chunks are read whole (format, cookie,
// packet table), one holds the audio, the rest are skipped.
//
// In a scan the audio chunk may come before the chunks that describe it
// (CAF's packet table after its data): its place is remembered and its
// packets announced at the end. A stream needs the description first.
#pragma once

#include <optional>

#include "platform/audiotoolbox/file/parser/container_parser.h"
#include "platform/audiotoolbox/file/parser/packet_runs.h"

namespace layer::audio {

class ChunkedParser : public ContainerParser {
 public:
  using ContainerParser::ContainerParser;
  Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) final;

 protected:
  enum class ChunkRole { Skip, Read, Audio };
  struct ChunkHeader {
    uint32_t id = 0;
    std::optional<uint64_t> size;  // none: to the end of the input
  };
  struct Layout {
    size_t fileHeaderBytes;
    size_t chunkHeaderBytes;
    bool padToEven;  // chunks of odd size are followed by a pad byte
  };

  virtual Layout layout() const = 0;
  virtual OSStatus readFileHeader(const uint8_t* header) = 0;
  virtual ChunkHeader readChunkHeader(const uint8_t* header) const = 0;
  virtual ChunkRole roleOf(uint32_t id) const = 0;
  // Largest chunk of this id that is read whole.
  virtual uint64_t readLimit(uint32_t id) const { return 1u << 20; }
  virtual OSStatus readChunk(uint32_t id, const uint8_t* body, size_t size) = 0;
  // Bytes at the start of the audio chunk that precede the audio.
  virtual size_t audioPrefixBytes() const { return 0; }
  // Whether the chunks read so far describe the audio; when not, a stream
  // fails with what missingDescription() says.
  virtual bool describesAudio() const = 0;
  virtual OSStatus missingDescription() const { return kAudioFileStreamError_InvalidFile; }
  // Sets up the audio: `prefix` holds audioPrefixBytes() bytes (null in a
  // deferred scan, when they were not kept; the parser then uses what it noted).
  virtual OSStatus beginAudio(const uint8_t* prefix, uint64_t audioStart, std::optional<uint64_t> audioBytes) = 0;
  // A prefix seen in a scan is passed to this before the audio is deferred.
  virtual OSStatus notePrefix(const uint8_t* prefix) { return noErr; }

  ConstantPacketRun constantRun_;
  TablePacketRun tableRun_;
  bool useTable_ = false;

 private:
  enum class State { FileHeader, ChunkHeader, ChunkBody, AudioPrefix, Audio, End };
  Step finishDeferred();

  State state_ = State::FileHeader;
  ChunkHeader chunk_;
  uint64_t chunkStart_ = 0;  // input offset of the current chunk's body
  struct Deferred {
    uint64_t start;
    std::optional<uint64_t> bytes;
  };
  std::optional<Deferred> deferred_;
};

}  // namespace layer::audio

// The one interface every container parser implements, so that the audio file
// service (which scans a whole file once at open) and the audio file stream
// service (which is pushed bytes in chunks of any size) share the parsers.
//
// A parser is a state machine over the bytes of its input, driven by a
// ParseDriver: each step() sees the bytes from the parser's current position
// on and answers how it moved (consumed some, needs more, skips some, is done,
// or failed). What it learns goes into its StreamInfo; the packets it finds go
// to its ParserEvents.
//
//   ParseDriver driver(parser);
//   driver.push(bytes, n);   // any split of the input gives the same events
//   driver.finish();         // only when the input is known to end (files)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/audio_file_stream.h"

namespace layer::audio {

// Scan: the file service's single pass at open; a parser may skip audio it
// needs no bytes of, and packets may come without their bytes. Stream: every
// packet is handed over with its bytes, as they arrive.
enum class ParseMode { Scan, Stream };

// What a parser has learned about its input.
struct StreamInfo {
  AudioFileTypeID fileType = 0;
  bool hasFormat = false;
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> magicCookie;            // empty: the format has none
  std::optional<uint64_t> packetCount;         // when the header tells it
  std::optional<uint64_t> audioDataByteCount;  // when the header tells it
  std::optional<uint64_t> dataOffset;          // bytes from the input's start to the first audio byte
  // Bounds on a packet's bytes: what the codec's own limits allow (AAC, MPEG
  // audio, PCM), and what a header declares (ALAC, FLAC), which a file may
  // state wrongly and so serves only where no packet has been seen. 0: none.
  uint32_t packetSizeUpperBound = 0;
  uint32_t declaredPacketSizeBound = 0;
  // The audio's own length, when the container declares it (FLAC STREAMINFO,
  // a CAF packet table): frames that are audio, the encoder's priming frames
  // before them and, where the container says, its remainder frames after.
  std::optional<uint64_t> validFrames;
  uint32_t primingFrames = 0;
  std::optional<uint32_t> remainderFrames;
  // Whether every packet was coded at one bitrate, where the codec has a
  // bitrate per packet (MPEG audio), and that rate, or the average one the
  // header declares; 0 unknown.
  std::optional<bool> constantBitRate;
  uint32_t bitRate = 0;
  bool readyToProducePackets = false;
};

class ParserEvents {
 public:
  virtual ~ParserEvents() = default;
  // A property has become known (announced once, in stream order).
  virtual void propertyFound(AudioFileStreamPropertyID property) = 0;
  // Adjacent whole packets starting at input offset `offset`, byteCount bytes
  // in all. `bytes` holds them (null in scan mode when they were not read);
  // `descriptions` (null for constant packet size) has one entry per packet,
  // the first at mStartOffset 0.
  virtual void packetsFound(uint64_t offset, const uint8_t* bytes, uint64_t byteCount, uint64_t packetCount,
                            const AudioStreamPacketDescription* descriptions) = 0;
};

// The answer of one step.
struct Step {
  enum class Kind : uint8_t {
    Consumed,  // count bytes used (0 only when the parser changed its state)
    NeedMore,  // needs count bytes in all, from the current position
    Skip,      // drop count bytes, which may lie beyond what was given
    Done,      // the rest of the input is not needed
    Failed,    // status says why; the parser stays failed
  };
  Kind kind;
  uint64_t count = 0;
  OSStatus status = noErr;

  static Step consumed(uint64_t n) { return {Kind::Consumed, n, noErr}; }
  static Step needMore(uint64_t n) { return {Kind::NeedMore, n, noErr}; }
  static Step skip(uint64_t n) { return {Kind::Skip, n, noErr}; }
  static Step done() { return {Kind::Done, 0, noErr}; }
  static Step failed(OSStatus s) { return {Kind::Failed, 0, s}; }
};

struct ParseContext {
  ParseMode mode = ParseMode::Stream;
  std::optional<uint64_t> inputSize;  // the whole input's size, when known (files)
  ParserEvents* events = nullptr;
};

class ContainerParser {
 public:
  explicit ContainerParser(const ParseContext& context) : context_(context) {}
  virtual ~ContainerParser() = default;
  ContainerParser(const ContainerParser&) = delete;
  ContainerParser& operator=(const ContainerParser&) = delete;

  // data[0] is at input offset `offset`; atEnd says no byte follows data[size-1].
  virtual Step step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) = 0;
  // The next bytes do not follow the previous ones (a seek in the stream).
  virtual void discontinuity() {}
  virtual const StreamInfo& info() const { return info_; }

 protected:
  bool scanning() const { return context_.mode == ParseMode::Scan; }
  ParserEvents& events() const { return *context_.events; }
  const ParseContext& context() const { return context_; }
  // Bytes of the input from `offset` to its end, when the input size is known.
  std::optional<uint64_t> bytesAfter(uint64_t offset) const {
    if (!context_.inputSize) return std::nullopt;
    return *context_.inputSize > offset ? *context_.inputSize - offset : 0;
  }
  // Announces what the header told, in one fixed order, once the parser has
  // reached the audio data.
  void announceReady();

  StreamInfo info_;
  ParseContext context_;
};

}  // namespace layer::audio

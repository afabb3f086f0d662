// Test support: files made by real encoders at test time, their packets and
// format read with libavformat, cookies in the platform's forms, and a
// reference decoding with libavcodec alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audiotoolbox/audio_converter.h"
#include "platform/audiotoolbox/converter/demuxed_file.h"

namespace audiotoolbox::converter::testing {

// A scratch folder for the test's files, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Runs a shell command line made of fixed text and scratch paths; fails the test on a non-zero exit.
void run(const std::string& command);

// Reads the first audio stream of a file; a test failure when it cannot.
Demuxed demux(const std::string& path);

// Interleaved 16-bit samples as libavcodec decodes the packets (float output
// converted by libswresample, as the command-line tool does), every frame kept.
std::vector<int16_t> referenceDecode(const std::string& path);

// Raw little-endian bytes of a file.
std::vector<uint8_t> readFile(const std::string& path);

// Feeds packets to a converter as an input procedure does: a batch of up to
// `packetsPerBatch` packets, with descriptions for variable-size formats.
class PacketFeeder {
 public:
  PacketFeeder(const Demuxed& stream, size_t packetsPerBatch) : stream_(stream), packetsPerBatch_(packetsPerBatch) {}
  static OSStatus proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                       AudioStreamPacketDescription** outDescriptions, void* userData);
  void rewindTo(size_t packet) { next_ = packet; }
  size_t calls = 0;
  OSStatus failWith = noErr;  // returned by the next call when set

 private:
  const Demuxed& stream_;
  size_t packetsPerBatch_;
  size_t next_ = 0;
  std::vector<uint8_t> batch_;
  std::vector<AudioStreamPacketDescription> descriptions_;
};

// One fill of up to `framesPerFill` frames, appended to `out`; returns the
// frames it gave (0 at the end, or after a failure, which fails the test).
UInt32 appendFill(AudioConverterRef converter, PacketFeeder& feeder, const AudioStreamBasicDescription& target,
                  UInt32 framesPerFill, std::vector<uint8_t>& out);

// Decodes everything through the converter into bytes of the target format,
// asking for `framesPerFill` frames per fill.
std::vector<uint8_t> convertAll(AudioConverterRef converter, PacketFeeder& feeder,
                                const AudioStreamBasicDescription& target, UInt32 framesPerFill);

AudioStreamBasicDescription pcmTarget(double rate, UInt32 channels, UInt32 bits, bool bigEndian);

struct ConverterDeleter {
  void operator()(OpaqueAudioConverter* c) const { AudioConverterDispose(c); }
};
using Converter = std::unique_ptr<OpaqueAudioConverter, ConverterDeleter>;

// A converter from the stream's format to `target`, given the stream's cookie;
// null (with a test failure) when it cannot be made.
Converter makeConverter(const Demuxed& stream, const AudioStreamBasicDescription& target);

// Every packet of the stream decoded to `target`, fed in batches of
// `packetsPerBatch` packets and asked for in fills of `framesPerFill` frames;
// empty when no converter can be made.
std::vector<uint8_t> decodeAll(const Demuxed& stream, const AudioStreamBasicDescription& target,
                               size_t packetsPerBatch, UInt32 framesPerFill);

}  // namespace audiotoolbox::converter::testing

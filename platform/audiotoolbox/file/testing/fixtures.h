// Test helpers over the committed audio fixtures: their bytes, their packets
// as the file service reads them, and as the stream service hands them over
// for a given way of splitting the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audiotoolbox/audio_file_stream.h"

namespace layer::audio::testing {

std::string fixturePath(const std::string& name);
std::vector<uint8_t> readBytes(const std::string& path);

// One packet as a service delivered it.
struct Packet {
  std::vector<uint8_t> bytes;
  uint32_t variableFrames = 0;
  bool operator==(const Packet&) const = default;
};
void PrintTo(const Packet& packet, std::ostream* out);

struct FileRead {
  OSStatus status = noErr;
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> cookie;
  uint64_t packetCount = 0;
  uint32_t upperBound = 0;
  std::vector<Packet> packets;
};
// Opens the file by URL and reads every packet in reads of `bytesPerRead`.
FileRead readWithFileService(const std::string& path, uint32_t bytesPerRead = 32768);

struct StreamRead {
  OSStatus status = noErr;           // first failure of a parse call
  std::vector<uint32_t> properties;  // in the order the listener heard them
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> cookie;
  bool packetCountKnown = false;
  uint64_t packetCount = 0;
  std::vector<Packet> packets;
  size_t callbacksWithoutDescriptions = 0;
  size_t callbacksWithDescriptions = 0;
};
// Pushes `bytes` through the stream service in chunks whose sizes `nextChunk` gives.
StreamRead readWithStreamService(const std::vector<uint8_t>& bytes, const std::function<size_t()>& nextChunk,
                                 AudioFileTypeID hint = 0);

}  // namespace layer::audio::testing

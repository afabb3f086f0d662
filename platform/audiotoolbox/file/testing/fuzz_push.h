// The body of the parser fuzz targets: one parser in stream mode, fed the
// input in chunks whose sizes the input's first bytes choose, with the
// contracts checked on every event; then the same bytes through a scan.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audiotoolbox/file/parser/parse_driver.h"

namespace layer::audio::fuzzing {

class CheckingEvents final : public ParserEvents {
 public:
  void propertyFound(AudioFileStreamPropertyID) override {}
  void packetsFound(uint64_t, const uint8_t* bytes, uint64_t byteCount, uint64_t packetCount,
                    const AudioStreamPacketDescription* descriptions) override {
    if (packetCount == 0) std::abort();
    if (descriptions == nullptr) {
      if (byteCount % packetCount != 0) std::abort();
    } else {
      uint64_t end = 0;
      for (uint64_t i = 0; i < packetCount; ++i) {
        const AudioStreamPacketDescription& d = descriptions[i];
        if (d.mStartOffset < 0 || static_cast<uint64_t>(d.mStartOffset) < end) std::abort();
        end = static_cast<uint64_t>(d.mStartOffset) + d.mDataByteSize;
        if (end > byteCount) std::abort();
      }
    }
    // Touch every byte handed over, so that a read out of bounds shows.
    if (bytes != nullptr) {
      volatile uint8_t sink = 0;
      for (uint64_t i = 0; i < byteCount; ++i) sink = sink ^ bytes[i];
    }
  }
};

template <typename Make>
int fuzzParser(const uint8_t* data, size_t size, Make make) {
  if (size < 2) return 0;
  // Two bytes choose the chunking; the rest is the container.
  uint32_t seed = data[0] | (uint32_t{data[1]} << 8);
  data += 2;
  size -= 2;
  {
    CheckingEvents events;
    std::unique_ptr<ContainerParser> parser = make(ParseContext{ParseMode::Stream, std::nullopt, &events});
    ParseDriver driver(*parser);
    size_t at = 0;
    while (at < size) {
      seed = seed * 1103515245u + 12345u;
      size_t chunk = (seed >> 16) % 3 == 0 ? 1 : 1 + (seed >> 16) % 4096;
      chunk = std::min(chunk, size - at);
      if (driver.push(data + at, chunk) != noErr) break;
      at += chunk;
    }
  }
  {
    CheckingEvents events;
    std::unique_ptr<ContainerParser> parser = make(ParseContext{ParseMode::Scan, size, &events});
    ParseDriver driver(*parser);
    size_t at = 0;
    while (at < size && !driver.done()) {
      if (uint64_t skip = driver.pendingSkip()) {
        uint64_t jump = std::min<uint64_t>(skip, size - at);
        driver.skipAhead(jump);
        at += jump;
        continue;
      }
      size_t chunk = std::min<size_t>(size - at, 65536);
      if (driver.push(data + at, chunk) != noErr) return 0;
      at += chunk;
    }
    driver.finish();
  }
  return 0;
}

}  // namespace layer::audio::fuzzing

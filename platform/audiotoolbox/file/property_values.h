// The property answers the file and the stream services share: each service
// fills a PropertyValues with what it knows, and these two functions answer
// the size and value queries with the platform's sizes and statuses.
#pragma once

#include <optional>

#include "platform/audiotoolbox/audio_file_stream.h"
#include "platform/audiotoolbox/file/packet_table.h"
#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

struct PropertyValues {
  const StreamInfo* info = nullptr;
  std::optional<uint64_t> packetCount;
  std::optional<uint64_t> audioDataByteCount;
  uint32_t maximumPacketSize = 0;      // largest packet seen (files); 0 when unknown
  const PacketTable* table = nullptr;  // files only: frame lookups when frames per packet vary
  bool stream = false;
};

// The property's size in bytes; 'pty?' for properties not offered, 'unk?' for values not known yet.
OSStatus propertySize(const PropertyValues& values, UInt32 property, UInt32& size);
// Writes the value into `out` (`ioSize` bytes available, rewritten with the size used).
OSStatus propertyValue(const PropertyValues& values, UInt32 property, UInt32& ioSize, void* out);

}  // namespace layer::audio

// The bytes behind an open audio file: a file descriptor read with pread, or
// memory (tests and fuzzing). Reads go straight into the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/core_foundation/cf_base.h"

namespace layer::audio {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `size` bytes at `offset` into `into`; false on a short read or an error.
  virtual bool readAt(uint64_t offset, void* into, size_t size) const = 0;
};

// Opens a regular file for reading. Status -43 when it does not exist,
// 'prm?' when it may not be read, 'wht?' when it is not a regular file.
OSStatus openFileSource(const std::string& path, std::unique_ptr<ByteSource>& out);
std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes);

}  // namespace layer::audio

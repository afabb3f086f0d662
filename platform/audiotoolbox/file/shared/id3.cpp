#include "platform/audiotoolbox/file/shared/id3.h"

#include <cstring>

#include "platform/audiotoolbox/file/shared/byte_order.h"

namespace layer::audio {

std::optional<uint64_t> id3v2TagBytes(const uint8_t* data, size_t size) {
  if (size < kId3v2HeaderBytes || std::memcmp(data, "ID3", 3) != 0) return std::nullopt;
  if (data[3] == 0xFF || data[4] == 0xFF) return std::nullopt;
  uint32_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (data[i] & 0x80) return std::nullopt;  // sizes are syncsafe: 7 bits a byte
    body = (body << 7) | data[i];
  }
  bool footer = (data[5] & 0x10) != 0;
  return uint64_t{body} + kId3v2HeaderBytes + (footer ? kId3v2HeaderBytes : 0);
}

bool isId3v1(const uint8_t* data, size_t size) { return size >= 3 && std::memcmp(data, "TAG", 3) == 0; }

std::optional<uint64_t> apeTagBytes(const uint8_t* data, size_t size) {
  if (size < kApeFooterBytes || std::memcmp(data, "APETAGEX", 8) != 0) return std::nullopt;
  uint32_t itemsAndFooter = read_le32(data + 12);
  uint32_t flags = read_le32(data + 20);
  bool isHeader = (flags & (1u << 29)) != 0;
  // A header is followed by the items and the footer; a footer ends the tag.
  return isHeader ? uint64_t{itemsAndFooter} + kApeFooterBytes : uint64_t{kApeFooterBytes};
}

}  // namespace layer::audio

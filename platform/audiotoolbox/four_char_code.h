// Four-character codes, as the audio services name formats, file types,
// properties and statuses: the first character is the most significant byte.
//
//   constexpr UInt32 kWave = fourCharCode("WAVE");
#pragma once

#include <cstdint>

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

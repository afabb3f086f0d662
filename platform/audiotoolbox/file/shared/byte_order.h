// Readers for the fixed-width fields of audio containers. Each name says its
// byte order; none checks bounds, so callers read only bytes they hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace layer::audio {

inline uint16_t read_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t read_be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
inline uint32_t read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint64_t read_be64(const uint8_t* p) { return (uint64_t{read_be32(p)} << 32) | read_be32(p + 4); }
inline uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t read_le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t read_le64(const uint8_t* p) { return uint64_t{read_le32(p)} | (uint64_t{read_le32(p + 4)} << 32); }

inline double read_be_float64(const uint8_t* p) {
  uint64_t bits = read_be64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The 80-bit IEEE extended value AIFF stores its sample rate in. Values that
// are not finite and positive come back as 0 so that callers reject them.
inline double read_be_extended80(const uint8_t* p) {
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = read_be64(p + 2);
  if ((p[0] & 0x80) || exponent == 0x7FFF || mantissa == 0) return 0;
  double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return std::isfinite(value) ? value : 0;
}

}  // namespace layer::audio

// ID3 tags around MPEG audio (and sometimes ADTS and FLAC): metadata, never
// audio. ID3v2 leads a file (10-byte header, syncsafe size, optional footer);
// ID3v1 is the last 128 bytes ("TAG"); APE tags end with a 32-byte footer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace layer::audio {

inline constexpr size_t kId3v2HeaderBytes = 10;
inline constexpr size_t kId3v1Bytes = 128;
inline constexpr size_t kApeFooterBytes = 32;

// The whole tag's size when `data` starts with a well-formed ID3v2 header.
std::optional<uint64_t> id3v2TagBytes(const uint8_t* data, size_t size);
bool isId3v1(const uint8_t* data, size_t size);
// When `data` starts with an APE tag header or footer: the bytes from here to
// the end of the tag (header, items and footer).
std::optional<uint64_t> apeTagBytes(const uint8_t* data, size_t size);

}  // namespace layer::audio

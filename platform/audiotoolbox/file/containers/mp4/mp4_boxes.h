// Walking the boxes of an ISO base media file held in memory: a box is a
// 32-bit size (1: a 64-bit size follows the type; 0: to the end of its
// parent), a four-character type, then its body.
//
//   std::optional<BoxSpan> mdia = childBox(trak, boxType("mdia"));
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/audiotoolbox/four_char_code.h"

namespace layer::audio {

constexpr uint32_t boxType(const char (&code)[5]) { return fourCharCode(code); }

// A box body in memory.
struct BoxSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Calls `visit` with each child box (type, body) of a box body until it
// answers false; false when a child's size is broken.
bool forEachBox(BoxSpan body, const std::function<bool(uint32_t, BoxSpan)>& visit);

// The body of the first child of `type`.
std::optional<BoxSpan> childBox(BoxSpan body, uint32_t type);

}  // namespace layer::audio

/*
 * Steps through sibling boxes in a byte span, checking each size against the bytes left before the
 * visitor sees the body; the child lookup is that same walk, stopped at its first match.
 */
#include "platform/audiotoolbox/file/containers/mp4/mp4_boxes.h"

#include "platform/audiotoolbox/file/shared/byte_order.h"

namespace layer::audio {

bool forEachBox(BoxSpan body, const std::function<bool(uint32_t, BoxSpan)>& visit) {
  size_t at = 0;
  // `at` never passes body.size, so the subtraction cannot wrap. Up to 7 trailing bytes are
  // ignored.
  while (body.size - at >= 8) {
    uint64_t size = read_be32(body.data + at);
    uint32_t type = read_be32(body.data + at + 4);
    size_t header = 8;
    if (size == 1) {
      if (body.size - at < 16) return false;
      size = read_be64(body.data + at + 8);
      header = 16;
    } else if (size == 0) {
      size = body.size - at;
    }
    // A size below its header would wrap the body length or stall the walk.
    if (size < header || size > body.size - at) return false;
    if (!visit(type, BoxSpan{body.data + at + header, static_cast<size_t>(size - header)})) return true;
    at += static_cast<size_t>(size);
  }
  return true;
}

// The walk's result is dropped, so a match ahead of a broken sibling still counts.
std::optional<BoxSpan> childBox(BoxSpan body, uint32_t type) {
  std::optional<BoxSpan> found;
  forEachBox(body, [&](uint32_t t, BoxSpan s) {
    if (t != type) return true;
    found = s;
    return false;
  });
  return found;
}

}  // namespace layer::audio

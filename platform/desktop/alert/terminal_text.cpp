/*
 * Walks the text once: ASCII is judged byte by byte, anything higher is first decoded as UTF-8,
 * and each piece is then copied or replaced by a printable escape.
 */
#include "platform/desktop/alert/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace layer::desktop {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its
// code point; 0 when it is not one (overlong forms and surrogates included).
size_t utf8Sequence(std::string_view text, uint32_t* codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || text.size() < length) return 0;
  // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. E4 B8 AD starts as
  // 4, becomes 0x138 and ends as 0x4E2D.
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length; a smaller value is an overlong form.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

std::string escape(const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string escapingTerminalControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
        out += escape("\\x%02X", c);
      } else {
        out += static_cast<char>(c);
      }
      ++at;
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = utf8Sequence(text.substr(at), &codePoint);
    if (length == 0) {
      // Only one byte is consumed, so a good character right after a stray byte is kept.
      out += escape("\\x%02X", c);
      ++at;
    } else if (codePoint <= 0x9F) {
      // ASCII was handled above, so this is 0x80 to 0x9F.
      out += escape("\\u%04X", codePoint);
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace layer::desktop

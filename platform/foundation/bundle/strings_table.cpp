/*
 * Turns the bytes of a strings table into a map of UTF-8 keys and values. parseStringsTable()
 * looks at the first bytes and sends property lists to fromPropertyList() and the rest to
 * parseStringsText(), which decodes to UTF-16 and runs a TextParser over the units. Malformed text
 * gives nullopt for the whole table, not the entries read so far, and the caller can then move on
 * to another file.
 */
#include "platform/foundation/bundle/strings_table.h"

#include "common/unicode/utf.h"
#include "platform/foundation/exception/exception.h"
#include "platform/foundation/property_list/property_list.h"

namespace layer::foundation {

namespace {

// The text as UTF-16 code units, from UTF-16 with a byte-order mark or from
// UTF-8 (with or without its mark). Null when UTF-16 has an odd byte count.
std::optional<std::u16string> decodeText(std::string_view bytes) {
  // char may be signed, and 0xFF would then compare as -1, so bytes are widened through unsigned
  // char.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool littleEndian = byte(0) == 0xFF;
    std::u16string units;
    // The size is even and at least 2 here, so the subtraction cannot wrap: a mark alone reserves
    // 0 units.
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(littleEndian ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1)));
    }
    return units;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return unicode::utf8ToUtf16(bytes);
}

// A one-pass parser: at_ is the index of the next unread unit and moves only forward. parse()
// holds the grammar of an entry, and the helpers leave at_ just behind what they took. An object
// is good for one parse, since at_ is not set back.
class TextParser {
 public:
  explicit TextParser(std::u16string text) : text_(std::move(text)) {}

  std::optional<StringsTable> parse() {
    StringsTable table;
    for (;;) {
      if (!skipSpaceAndComments()) return std::nullopt;
      // The text may end only here, between entries. Blank text gives an empty table, while `"a" =
      // "b"` without its semicolon is refused.
      if (at_ == text_.size()) return table;
      std::optional<std::u16string> key = readString();
      if (!key || !skipSpaceAndComments() || at_ == text_.size()) return std::nullopt;
      std::u16string value = *key;
      if (text_[at_] == u'=') {
        ++at_;
        if (!skipSpaceAndComments()) return std::nullopt;
        std::optional<std::u16string> v = readString();
        if (!v || !skipSpaceAndComments() || at_ == text_.size()) return std::nullopt;
        value = std::move(*v);
      }
      if (text_[at_] != u';') return std::nullopt;
      ++at_;
      table.insert_or_assign(unicode::utf16ToUtf8(*key), unicode::utf16ToUtf8(value));
    }
  }

 private:
  // False on a comment that never ends.
  bool skipSpaceAndComments() {
    while (at_ < text_.size()) {
      char16_t c = text_[at_];
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xFEFF) {
        ++at_;
      } else if (c == u'/' && at_ + 1 < text_.size() && text_[at_ + 1] == u'*') {
        size_t end = text_.find(u"*/", at_ + 2);
        if (end == std::u16string::npos) return false;
        at_ = end + 2;
      } else if (c == u'/' && at_ + 1 < text_.size() && text_[at_ + 1] == u'/') {
        size_t end = text_.find(u'\n', at_);
        at_ = end == std::u16string::npos ? text_.size() : end + 1;
      } else {
        break;
      }
    }
    return true;
  }

  // Since `/` belongs to this set, comments are seen only where a token may start: `a//b` is one
  // unquoted word.
  static bool isUnquotedChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
           c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
  }

  static int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  std::optional<std::u16string> readString() {
    if (text_[at_] != u'"') {
      size_t start = at_;
      while (at_ < text_.size() && isUnquotedChar(text_[at_])) ++at_;
      // No unit taken means no string, as in `"a" = ;`. At the end of the text, indexing at size()
      // yields a null unit, which also lands here.
      if (at_ == start) return std::nullopt;
      return text_.substr(start, at_ - start);
    }
    ++at_;
    std::u16string out;
    while (at_ < text_.size()) {
      char16_t c = text_[at_++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (at_ == text_.size()) return std::nullopt;
      char16_t e = text_[at_++];
      switch (e) {
        case u'n':
          out.push_back(u'\n');
          break;
        case u't':
          out.push_back(u'\t');
          break;
        case u'r':
          out.push_back(u'\r');
          break;
        case u'a':
          out.push_back(u'\a');
          break;
        case u'b':
          out.push_back(u'\b');
          break;
        case u'f':
          out.push_back(u'\f');
          break;
        case u'v':
          out.push_back(u'\v');
          break;
        case u'U':
        case u'u': {
          unsigned unit = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = at_ < text_.size() ? hexValue(text_[at_]) : -1;
            // Exactly four digits are needed: in `\U12"` the quote stands where the third should
            // be.
            if (digit < 0) return std::nullopt;
            unit = unit << 4 | static_cast<unsigned>(digit);
            ++at_;
          }
          out.push_back(static_cast<char16_t>(unit));
          break;
        }
        default:
          if (e >= u'0' && e <= u'7') {
            // Up to three octal digits make one unit: \101 goes 1, 8, 65, which is "A".
            unsigned code = e - u'0';
            for (int i = 0; i < 2 && at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'7'; ++i) {
              code = code << 3 | (text_[at_++] - u'0');
            }
            out.push_back(static_cast<char16_t>(code));
          } else {
            out.push_back(e);  // \" \\ \' and any other character stand for themselves
          }
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::u16string text_;
  size_t at_ = 0;
};

// substr() clamps to the length, so short input needs no check. The "<" tests take no text table
// away, because "<" can start neither a string nor a comment.
bool looksLikePropertyList(std::string_view bytes) {
  if (bytes.substr(0, 6) == "bplist") return true;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  return bytes.substr(0, 5) == "<?xml" || bytes.substr(0, 6) == "<plist" || bytes.substr(0, 9) == "<!DOCTYPE";
}

// An Exception raised while reading the list ends here, so a broken list is reported the same way
// as broken text.
std::optional<StringsTable> fromPropertyList(std::string_view bytes) {
  try {
    PropertyList list = propertyListFromBytes(bytes, "strings table");
    if (list.kind() != PropertyList::Kind::dictionary) return std::nullopt;
    StringsTable table;
    for (const auto& [key, value] : list.dictionaryValue()) {
      if (value.kind() == PropertyList::Kind::string) table.emplace(key, value.stringValue());
    }
    return table;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<StringsTable> parseStringsTable(std::string_view bytes) {
  if (looksLikePropertyList(bytes)) return fromPropertyList(bytes);
  return parseStringsText(bytes);
}

std::optional<StringsTable> parseStringsText(std::string_view bytes) {
  std::optional<std::u16string> text = decodeText(bytes);
  if (!text) return std::nullopt;
  return TextParser(std::move(*text)).parse();
}

}  // namespace layer::foundation

/*
 * Scans a binary property list for dictionary keys that contain a NUL, without building the
 * objects. The trailer is read first, since it gives the table position and the field sizes that
 * later lookups depend on. The scan then goes from an object index through the offset table to a
 * marker, and from a dictionary's key references back through the same table to the strings.
 * Positions taken from the data are checked against the buffer before use.
 */
#include "platform/foundation/property_list/binary_key_check.h"

#include <cstdint>
#include <optional>

namespace layer::foundation {

namespace {

// The layout of bplist00: header, objects, offset table, 32-byte trailer
// (offset size at 6, reference size at 7, object count at 8, top object at 16,
// offset table position at 24, all big-endian).
class BinaryPropertyList {
 public:
  explicit BinaryPropertyList(std::string_view bytes) : bytes_(bytes) {}

  // Must succeed before the other methods are used: it sets the sizes and limits that they
  // calculate with.
  bool open() {
    if (bytes_.size() < 8 + 32 || bytes_.substr(0, 8) != "bplist00") return false;
    const size_t trailer = bytes_.size() - 32;
    offsetSize_ = byte(trailer + 6);
    referenceSize_ = byte(trailer + 7);
    // At most 8 bytes fit the 64-bit result, and a size of 0 would later be a divisor.
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) return false;
    std::optional<uint64_t> count = readBigEndian(trailer + 8, 8);
    std::optional<uint64_t> table = readBigEndian(trailer + 24, 8);
    if (!count || !table || *table >= trailer) return false;
    // Dividing avoids the overflow that count * offsetSize_ could have. With the table at 100, the
    // trailer at 110 and 2-byte offsets, at most 5 objects are accepted.
    if (*count > (trailer - *table) / offsetSize_) return false;
    objectCount_ = *count;
    offsetTable_ = *table;
    return true;
  }

  uint64_t objectCount() const { return objectCount_; }

  std::optional<size_t> objectOffset(uint64_t index) const {
    if (index >= objectCount_) return std::nullopt;
    // The product stays inside the table because open limited objectCount_ to the entries that
    // fit.
    std::optional<uint64_t> offset = readBigEndian(offsetTable_ + index * offsetSize_, offsetSize_);
    if (!offset || *offset >= bytes_.size()) return std::nullopt;
    return static_cast<size_t>(*offset);
  }

  // The marker of the object at `offset`, and where its contents start and
  // how many elements (bytes, code units, entries) it has.
  struct Object {
    uint8_t type;  // the marker's high nibble
    size_t contents;
    uint64_t count;
  };
  std::optional<Object> object(size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    const uint8_t marker = byte(offset);
    Object result{static_cast<uint8_t>(marker >> 4), offset + 1, static_cast<uint64_t>(marker & 0x0F)};
    if (result.count == 0x0F) {  // the count follows as an integer object
      if (result.contents >= bytes_.size()) return std::nullopt;
      const uint8_t intMarker = byte(result.contents);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return std::nullopt;
      // The low nibble is a power of two: marker 0x5F followed by 0x11 0x01 0x00 has a 2-byte
      // count of 256, and its contents start 4 bytes after the marker.
      const size_t width = size_t{1} << (intMarker & 0x0F);
      std::optional<uint64_t> count = readBigEndian(result.contents + 1, width);
      if (!count) return std::nullopt;
      result.count = *count;
      result.contents += 1 + width;
    }
    return result;
  }

  std::optional<uint64_t> reference(size_t position) const { return readBigEndian(position, referenceSize_); }
  size_t referenceSize() const { return referenceSize_; }

  // Whether the string object at `offset` holds a NUL.
  bool isStringWithNul(size_t offset) const {
    std::optional<Object> o = object(offset);
    if (!o || (o->type != 0x5 && o->type != 0x6)) return false;
    const uint64_t unitSize = o->type == 0x5 ? 1 : 2;
    // contents never lies beyond the end of the buffer, so the subtraction cannot wrap; the
    // division does the same for count * unitSize.
    if (o->count > (bytes_.size() - o->contents) / unitSize) return false;
    for (uint64_t i = 0; i < o->count; ++i) {
      const size_t at = o->contents + i * unitSize;
      // A UTF-16 unit is NUL only if both bytes are zero; 'A' is 0x00 0x41 and must not match.
      if (byte(at) == 0 && (unitSize == 1 || byte(at + 1) == 0)) return true;
    }
    return false;
  }

 private:
  uint8_t byte(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
  std::optional<uint64_t> readBigEndian(uint64_t at, size_t width) const {
    // The order matters: the first test keeps the subtraction in the second from wrapping.
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | byte(static_cast<size_t>(at) + i);
    return value;
  }

  // A view only, so the caller's bytes must outlive this object.
  std::string_view bytes_;
  size_t offsetSize_ = 0, referenceSize_ = 0;
  uint64_t objectCount_ = 0, offsetTable_ = 0;
};

}  // namespace

// False means that no such key was found, which includes input that is not a readable binary
// property list.
bool binaryPropertyListHasKeyWithNul(std::string_view bytes) {
  BinaryPropertyList plist(bytes);
  if (!plist.open()) return false;
  // Goes through the table instead of descending from the top object, so references that form a
  // cycle cannot cause an endless walk, and unreachable dictionaries are examined too.
  for (uint64_t index = 0; index < plist.objectCount(); ++index) {
    std::optional<size_t> offset = plist.objectOffset(index);
    // A damaged entry is skipped, not treated as the end, because a later dictionary may still
    // hold such a key.
    if (!offset) continue;
    std::optional<BinaryPropertyList::Object> dict = plist.object(*offset);
    if (!dict || dict->type != 0xD) continue;
    if (dict->count > (bytes.size() - dict->contents) / plist.referenceSize()) continue;  // truncated
    // The key references come first and the value references follow them, so the first count
    // entries are the keys.
    for (uint64_t k = 0; k < dict->count; ++k) {
      std::optional<uint64_t> key = plist.reference(dict->contents + k * plist.referenceSize());
      std::optional<size_t> keyOffset = key ? plist.objectOffset(*key) : std::nullopt;
      if (keyOffset && plist.isStringWithNul(*keyOffset)) return true;
    }
  }
  return false;
}

}  // namespace layer::foundation

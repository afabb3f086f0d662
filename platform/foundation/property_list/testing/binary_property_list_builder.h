// Binary property lists put together object by object, for tests and fuzz
// seeds that need documents no well-behaved writer makes: deep nesting, shared
// objects, cycles, references and offsets that point nowhere. References and
// offsets are 4 bytes wide.
//
//   BinaryPropertyListBuilder plist;
//   uint64_t inner = plist.reserve();
//   uint64_t top = plist.add(BinaryPropertyListBuilder::array({inner, inner}));
//   plist.set(inner, BinaryPropertyListBuilder::array({}));
//   std::string bytes = plist.build(top);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace layer::testing {

// Objects are kept as already encoded bytes and are named by their index in the offset table, the
// same number that array() and dictionary() write as a reference. Nothing checks that references,
// offsets or counts make sense, which is what lets callers describe broken documents. Offsets are
// worked out only in build(), so entries may be reserved, filled and referred to in any order.
class BinaryPropertyListBuilder {
 public:
  // A new object table entry, its bytes given later with set().
  uint64_t reserve() {
    // A new entry is its own alias target, which marks it in build() as owning bytes. If set() is
    // never called it contributes no bytes, and its offset is that of whatever follows.
    objects_.emplace_back();
    aliasOf_.push_back(objects_.size() - 1);
    return objects_.size() - 1;
  }
  // Indices are handed out as 0, 1, 2 in call order; the builders below that refer ahead to `i +
  // 1` depend on this.
  uint64_t add(std::string object) {
    uint64_t index = reserve();
    set(index, std::move(object));
    return index;
  }
  // The index must come from an earlier reserve() or add(). Bytes set on an alias are never
  // written, because build() skips entries that are not their own target.
  void set(uint64_t index, std::string object) { objects_[index] = std::move(object); }
  // Another table entry for the same bytes (the same offset).
  uint64_t alias(uint64_t index) {
    // The empty object keeps objects_ and aliasOf_ the same length, so one index serves both.
    objects_.emplace_back();
    aliasOf_.push_back(index);
    return objects_.size() - 1;
  }
  // Makes the table entry of `index` point at `offset` instead of its object.
  void setOffset(uint64_t index, uint32_t offset) { forcedOffsets_.push_back({index, offset}); }

  // Writes the header, the objects, the offset table and a 32-byte trailer, in that order. The
  // builder is left unchanged, so it can be extended and built again.
  std::string build(uint64_t top) const {
    std::string bytes = "bplist00";
    std::vector<uint32_t> offsets(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) {
      if (aliasOf_[i] != i) continue;
      // Offsets count from the start of the document, so the first object written lies at 8, just
      // after the header.
      offsets[i] = static_cast<uint32_t>(bytes.size());
      bytes += objects_[i];
    }
    // Going upwards lets an alias of an earlier alias work: if 2 points to 1 and 1 to 0, entry 1
    // already has the offset of 0 when 2 is reached.
    for (size_t i = 0; i < objects_.size(); ++i) offsets[i] = offsets[aliasOf_[i]];
    // Applied after the aliases are resolved, so an alias of a forced entry keeps the real offset.
    // If an index is forced twice, the later call wins.
    for (const auto& [index, offset] : forcedOffsets_) offsets[index] = offset;
    const uint64_t table = bytes.size();
    for (uint32_t offset : offsets) bytes += bigEndian(offset, 4);
    // The two 4s are the widths of a table offset and of an object reference. They must match the
    // widths passed to bigEndian in the table loop above and in array() and dictionary().
    bytes += std::string(6, '\0') + '\x04' + '\x04';
    bytes += bigEndian(objects_.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return bytes;
  }

  // Higher bits that do not fit in `width` bytes are dropped. For example, 300 in 2 bytes becomes
  // 01 2C.
  static std::string bigEndian(uint64_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
  }
  // The type goes in the high four bits and the count in the low four, where 15 means that an
  // integer object with the count follows. Type 0xA with 3 items gives A3; with 20 items it gives
  // AF 12 00 00 00 14, 12 being the marker of a 4-byte integer.
  static std::string marker(uint8_t type, uint64_t count) {
    if (count < 15) return std::string(1, static_cast<char>(type << 4 | count));
    return std::string(1, static_cast<char>(type << 4 | 0xF)) + '\x12' + bigEndian(count, 4);
  }
  static std::string array(const std::vector<uint64_t>& references) {
    std::string bytes = marker(0xA, references.size());
    for (uint64_t reference : references) bytes += bigEndian(reference, 4);
    return bytes;
  }
  // The format stores all key references first and then all value references, under a single
  // count. That count is taken from `keys`, so both vectors need the same length.
  static std::string dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values) {
    std::string bytes = marker(0xD, keys.size());
    for (uint64_t key : keys) bytes += bigEndian(key, 4);
    for (uint64_t value : values) bytes += bigEndian(value, 4);
    return bytes;
  }
  static std::string string(const std::string& text) { return marker(0x5, text.size()) + text; }
  // The count is in UTF-16 units, not bytes, so a character outside the basic plane counts as two.
  static std::string string(const std::u16string& text) {
    std::string bytes = marker(0x6, text.size());
    for (char16_t unit : text) bytes += bigEndian(unit, 2);
    return bytes;
  }
  static std::string integer(uint8_t value) { return std::string("\x10", 1) + static_cast<char>(value); }

  // Hostile and ordinary documents.
  static std::string nestedArrays(uint64_t levels) {
    BinaryPropertyListBuilder plist;
    // Written as `i + 1 < levels` because `levels - 1` would wrap around for 0. With 3 levels,
    // object 0 holds 1, 1 holds 2, and 2 is the empty array added last.
    for (uint64_t i = 0; i + 1 < levels; ++i) plist.add(array({i + 1}));
    plist.add(array({}));
    return plist.build(0);
  }
  static std::string doublingArrays(uint64_t levels) {
    BinaryPropertyListBuilder plist;
    // Each array names the next one twice, so following every reference doubles the number per
    // level: 5 stored objects expand to 1 + 2 + 4 + 8 + 16 = 31.
    for (uint64_t i = 0; i + 1 < levels; ++i) plist.add(array({i + 1, i + 1}));
    plist.add(array({}));
    return plist.build(0);
  }
  // An array naming `copies` table entries that all hold one dictionary of `entries` keys.
  static std::string repeatedDictionary(uint64_t copies, uint64_t entries) {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t dict = plist.reserve();
    std::vector<uint64_t> references{dict};
    // Each copy has its own table index but the same offset, so a reader that recognizes repeats
    // by index alone sees different objects. The list starts with `dict` itself, hence the loop
    // from 1.
    for (uint64_t i = 1; i < copies; ++i) references.push_back(plist.alias(dict));
    uint64_t key = plist.add(string("k")), value = plist.add(string("v"));
    // Every entry uses the same key object, so the dictionary consists of duplicates of "k".
    plist.set(dict, dictionary(std::vector<uint64_t>(entries, key), std::vector<uint64_t>(entries, value)));
    plist.set(top, array(references));
    return plist.build(top);
  }
  static std::string repeatedString(uint64_t copies, uint64_t length) {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t text = plist.add(string(std::string(length, 'x')));
    // Each further copy costs 4 bytes in the document but `length` bytes once expanded: 1,000
    // copies of 1,000 bytes make a million from a document of about 5,000.
    plist.set(top, array(std::vector<uint64_t>(copies, text)));
    return plist.build(top);
  }
  static std::string selfContainingArray() {
    BinaryPropertyListBuilder plist;
    // The array is object 0 and refers to object 0, the shortest possible cycle.
    plist.add(array({0}));
    return plist.build(0);
  }
  static std::string danglingReference() {
    BinaryPropertyListBuilder plist;
    // The table has a single entry, index 0, so reference 5 lies outside it.
    plist.add(array({5}));
    return plist.build(0);
  }
  static std::string badOffset() {
    BinaryPropertyListBuilder plist;
    plist.add(array({1}));
    plist.add(array({}));
    // The bytes of object 1 are still written; only its table entry points far past the end of the
    // document.
    plist.setOffset(1, 0x7FFFFFFF);
    return plist.build(0);
  }
  // The argument types choose the encoding: std::string takes the one-byte form and std::u16string
  // the two-byte form, separately for key and value.
  template <typename Key, typename Text>
  static std::string dictionaryWith(const Key& key, const Text& value) {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t k = plist.add(string(key)), v = plist.add(string(value));
    plist.set(top, dictionary({k}, {v}));
    return plist.build(top);
  }
  // [text, {text: "v"}]: one string object read first as a value, then as a key.
  static std::string stringAlsoAKey(const std::string& text) {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t shared = plist.add(string(text));
    uint64_t dict = plist.reserve();
    uint64_t v = plist.add(string("v"));
    plist.set(dict, dictionary({shared}, {v}));
    // The order matters: the plain reference comes before the dictionary, so a reader going
    // through the array in order meets the string as a value first.
    plist.set(top, array({shared, dict}));
    return plist.build(top);
  }
  static std::string integerKey() {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t k = plist.add(integer(1)), v = plist.add(string("v"));
    plist.set(top, dictionary({k}, {v}));
    return plist.build(top);
  }
  // {"unused": ["s0", "s1", ...]}
  static std::string manyStrings(uint64_t count) {
    BinaryPropertyListBuilder plist;
    uint64_t top = plist.reserve();
    uint64_t key = plist.add(string("unused"));
    uint64_t items = plist.reserve();
    std::vector<uint64_t> references;
    // Every string is a separate object, so the document has count + 3 of them, with the top
    // dictionary, its key and the array.
    for (uint64_t i = 0; i < count; ++i) references.push_back(plist.add(string("s" + std::to_string(i))));
    plist.set(items, array(references));
    plist.set(top, dictionary({key}, {items}));
    return plist.build(top);
  }

 private:
  std::vector<std::string> objects_;
  // For each entry, the index whose offset it takes; equal to its own index when the entry owns
  // its bytes.
  std::vector<uint64_t> aliasOf_;
  std::vector<std::pair<uint64_t, uint32_t>> forcedOffsets_;
};

}  // namespace layer::testing

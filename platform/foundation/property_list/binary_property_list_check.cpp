#include "platform/foundation/property_list/binary_property_list_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/foundation/property_list/property_list_limits.h"

namespace layer::foundation {

namespace {

// The layout of bplist00: an 8-byte header, the objects, the offset table (one
// big-endian offset per object) and a 32-byte trailer: offset size at 6,
// reference size at 7, object count at 8, top object at 16, offset table
// position at 24, all big-endian.
constexpr size_t kHeaderBytes = 8;
constexpr size_t kTrailerBytes = 32;

// The high nibble of an object's marker byte.
enum Type : uint8_t {
  kSimple = 0x0,  // booleans
  kInteger = 0x1,
  kReal = 0x2,
  kDate = 0x3,
  kData = 0x4,
  kAsciiString = 0x5,
  kUtf16String = 0x6,
  kUid = 0x8,
  kArray = 0xA,
  kSet = 0xC,
  kDictionary = 0xD,
};

struct Problem {
  std::string why;
};

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

class BinaryPropertyListWalk {
 public:
  BinaryPropertyListWalk(std::string_view bytes, NulInStrings nul)
      : bytes_(bytes),
        nul_(nul),
        maxExpandedBytes_(
            saturatingAdd(kPropertyListExpansionFactor * bytes.size(), kPropertyListExpansionAllowanceBytes)) {}

  void run() {
    readTrailer();
    state_.assign(objectCount_, State::unseen);
    height_.assign(objectCount_, 0);
    objectsBelow_.assign(objectCount_, 0);
    bytesBelow_.assign(objectCount_, 0);
    holdsNul_.assign(objectCount_, false);
    walkFrom(topObject_);
  }

 private:
  enum class State : uint8_t { unseen, onPath, done };

  // One object on the path from the top object, with what its children so far add up to.
  struct Frame {
    uint64_t index;
    size_t references;  // where its child references start
    uint64_t childCount;
    uint64_t keyCount;  // the first keyCount children are dictionary keys
    uint64_t nextChild = 0;
    uint64_t objects = 1;
    uint64_t expandedBytes = 0;
    int height = 1;
  };

  uint8_t byte(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }

  uint64_t readBigEndian(size_t at, size_t width) const {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | byte(at + i);
    return value;
  }

  void readTrailer() {
    if (bytes_.size() < kHeaderBytes + 1 + 1 + kTrailerBytes) throw Problem{"its binary trailer is missing"};
    const size_t trailer = bytes_.size() - kTrailerBytes;
    offsetSize_ = byte(trailer + 6);
    referenceSize_ = byte(trailer + 7);
    const uint64_t count = readBigEndian(trailer + 8, 8);
    const uint64_t top = readBigEndian(trailer + 16, 8);
    const uint64_t table = readBigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
      throw Problem{"its binary trailer is damaged"};
    if (count == 0 || table < kHeaderBytes + 1 || table >= trailer || count > (trailer - table) / offsetSize_)
      throw Problem{"its binary trailer is damaged"};
    if (count > kPropertyListMaxObjects)
      throw Problem{"it holds more than " + std::to_string(kPropertyListMaxObjects) + " objects"};
    if (top >= count) throw Problem{"its top object does not exist"};
    objectCount_ = count;
    topObject_ = top;
    offsetTable_ = static_cast<size_t>(table);
  }

  // Objects lie between the header and the offset table.
  size_t objectOffset(uint64_t index) const {
    const uint64_t offset = readBigEndian(offsetTable_ + static_cast<size_t>(index) * offsetSize_, offsetSize_);
    if (offset < kHeaderBytes || offset >= offsetTable_) throw Problem{"an object lies outside the document"};
    return static_cast<size_t>(offset);
  }

  // `length` bytes from `at` lie before the offset table.
  void requireExtent(size_t at, uint64_t length) const {
    if (at > offsetTable_ || length > offsetTable_ - at) throw Problem{"an object runs past its end"};
  }

  // The element count of a marker: its low nibble, or the integer object after it when that is 0xF.
  uint64_t elementCount(size_t marker, size_t* contents) const {
    const uint8_t low = byte(marker) & 0x0F;
    *contents = marker + 1;
    if (low != 0x0F) return low;
    requireExtent(*contents, 1);
    const uint8_t intMarker = byte(*contents);
    if ((intMarker >> 4) != kInteger || (intMarker & 0x0F) > 3) throw Problem{"an object's count is damaged"};
    const size_t width = size_t{1} << (intMarker & 0x0F);
    requireExtent(*contents + 1, width);
    const uint64_t count = readBigEndian(*contents + 1, width);
    *contents += 1 + width;
    return count;
  }

  // Whether the string holds a NUL: libplist reads such a value whole but
  // aborts on such a key.
  bool asciiStringHoldsNul(size_t at, uint64_t count) const {
    return bytes_.substr(at, static_cast<size_t>(count)).find('\0') != std::string_view::npos;
  }

  bool utf16StringHoldsNul(size_t at, uint64_t count) const {
    bool holdsNul = false;
    for (uint64_t i = 0; i < count; ++i) {
      const auto unit = static_cast<uint16_t>(readBigEndian(at + static_cast<size_t>(i) * 2, 2));
      if (unit == 0) holdsNul = true;
      if (unit >= 0xDC00 && unit <= 0xDFFF) throw Problem{"a string is not valid UTF-16"};
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const uint16_t next = i + 1 < count ? static_cast<uint16_t>(readBigEndian(at + (i + 1) * 2, 2)) : 0;
        if (next < 0xDC00 || next > 0xDFFF) throw Problem{"a string is not valid UTF-16"};
        ++i;
      }
    }
    return holdsNul;
  }

  void noteNul(uint64_t index, bool holdsNul) {
    if (holdsNul && nul_ == NulInStrings::refused) throw Problem{kPropertyListNulReason};
    holdsNul_[index] = holdsNul;
  }

  // Reads the object's marker, checks its extent and contents, and makes the
  // frame that will visit its children.
  Frame open(uint64_t index, uint64_t* ownBytes, uint8_t* type) {
    const size_t at = objectOffset(index);
    *type = byte(at) >> 4;
    const uint8_t low = byte(at) & 0x0F;
    Frame frame{index, 0, 0, 0};
    *ownBytes = 0;
    size_t contents = at + 1;
    switch (*type) {
      case kSimple:
        if (low != 0x8 && low != 0x9) throw Problem{"it holds an object of an unsupported type"};
        break;
      case kInteger:
        if (low > 4) throw Problem{"an integer is damaged"};
        requireExtent(contents, uint64_t{1} << low);
        break;
      case kReal:
        if (low != 2 && low != 3) throw Problem{"a real number is damaged"};
        requireExtent(contents, uint64_t{1} << low);
        break;
      case kDate:
        if (low != 3) throw Problem{"a date is damaged"};
        requireExtent(contents, 8);
        break;
      case kUid:
        requireExtent(contents, uint64_t{low} + 1);
        break;
      case kData:
      case kAsciiString: {
        const uint64_t count = elementCount(at, &contents);
        requireExtent(contents, count);
        if (*type == kAsciiString) noteNul(index, asciiStringHoldsNul(contents, count));
        *ownBytes = count;
        break;
      }
      case kUtf16String: {
        const uint64_t count = elementCount(at, &contents);
        if (count > UINT64_MAX / 3) throw Problem{"an object runs past its end"};
        requireExtent(contents, count * 2);
        noteNul(index, utf16StringHoldsNul(contents, count));
        *ownBytes = count * 3;  // at most three UTF-8 bytes per UTF-16 unit
        break;
      }
      case kArray:
      case kSet:
      case kDictionary: {
        const uint64_t count = elementCount(at, &contents);
        const uint64_t children = *type == kDictionary ? count * 2 : count;
        if (count > UINT64_MAX / 2 / referenceSize_) throw Problem{"an object runs past its end"};
        requireExtent(contents, children * referenceSize_);
        frame.references = contents;
        frame.childCount = children;
        frame.keyCount = *type == kDictionary ? count : 0;
        break;
      }
      default:
        throw Problem{"it holds an object of an unsupported type"};
    }
    return frame;
  }

  // Adds a finished child to its parent: the objects and bytes it expands to, and its height.
  void addChild(Frame& parent, uint64_t child, size_t depthOfParent) {
    parent.objects = saturatingAdd(parent.objects, objectsBelow_[child]);
    parent.expandedBytes = saturatingAdd(parent.expandedBytes, bytesBelow_[child]);
    parent.height = std::max(parent.height, height_[child] + 1);
    if (depthOfParent + static_cast<size_t>(height_[child]) > static_cast<size_t>(kPropertyListMaxDepth))
      throw Problem{"it is nested more than " + std::to_string(kPropertyListMaxDepth) + " levels deep"};
    checkExpansion(parent);
  }

  void checkExpansion(const Frame& frame) const {
    if (frame.objects > kPropertyListMaxObjects)
      throw Problem{"its references expand to more than " + std::to_string(kPropertyListMaxObjects) + " objects"};
    if (frame.expandedBytes > maxExpandedBytes_)
      throw Problem{"its references expand to more than " + std::to_string(maxExpandedBytes_) + " bytes"};
  }

  // Depth first from the top object on a stack of our own: every object is
  // read once, and what it expands to is kept for each further reference.
  void walkFrom(uint64_t top) {
    std::vector<Frame> path;
    auto enter = [&](uint64_t index, uint8_t* type) {
      if (path.size() >= static_cast<size_t>(kPropertyListMaxDepth))
        throw Problem{"it is nested more than " + std::to_string(kPropertyListMaxDepth) + " levels deep"};
      uint64_t ownBytes = 0;
      Frame frame = open(index, &ownBytes, type);
      frame.expandedBytes = ownBytes;
      state_[index] = State::onPath;
      path.push_back(frame);
      checkExpansion(path.back());
    };
    uint8_t type = 0;
    enter(top, &type);
    while (!path.empty()) {
      Frame& frame = path.back();
      if (frame.nextChild == frame.childCount) {
        state_[frame.index] = State::done;
        height_[frame.index] = frame.height;
        objectsBelow_[frame.index] = frame.objects;
        bytesBelow_[frame.index] = frame.expandedBytes;
        const uint64_t finished = frame.index;
        path.pop_back();
        if (!path.empty()) addChild(path.back(), finished, path.size());
        continue;
      }
      const bool isKey = frame.nextChild < frame.keyCount;
      const uint64_t child =
          readBigEndian(frame.references + static_cast<size_t>(frame.nextChild) * referenceSize_, referenceSize_);
      ++frame.nextChild;
      if (child >= objectCount_) throw Problem{"a reference names no object"};
      if (state_[child] == State::onPath) throw Problem{"an object contains itself"};
      if (state_[child] == State::done) {
        if (isKey) {
          const uint8_t keyType = byte(objectOffset(child)) >> 4;
          if (keyType != kAsciiString && keyType != kUtf16String) throw Problem{"a dictionary key is not a string"};
          if (holdsNul_[child]) throw Problem{kPropertyListNulReason};
        }
        addChild(frame, child, path.size());
        continue;
      }
      enter(child, &type);  // may move `frame`
      if (isKey && type != kAsciiString && type != kUtf16String) throw Problem{"a dictionary key is not a string"};
      if (isKey && holdsNul_[child]) throw Problem{kPropertyListNulReason};
    }
  }

  std::string_view bytes_;
  NulInStrings nul_;
  uint64_t maxExpandedBytes_;
  size_t offsetSize_ = 0, referenceSize_ = 0, offsetTable_ = 0;
  uint64_t objectCount_ = 0, topObject_ = 0;
  std::vector<State> state_;
  std::vector<int> height_;
  std::vector<uint64_t> objectsBelow_;
  std::vector<uint64_t> bytesBelow_;
  std::vector<bool> holdsNul_;  // strings only
};

}  // namespace

std::optional<std::string> binaryPropertyListProblem(std::string_view bytes, NulInStrings nul) {
  if (bytes.substr(0, kHeaderBytes) != "bplist00") return std::nullopt;
  try {
    BinaryPropertyListWalk(bytes, nul).run();
    return std::nullopt;
  } catch (const Problem& problem) {
    return problem.why;
  }
}

}  // namespace layer::foundation

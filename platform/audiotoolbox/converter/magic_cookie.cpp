/*
 * Turns a magic cookie into the extradata that libavcodec's decoder for the format expects.
 * extradataFromCookie picks a parser by format, and each parser accepts several wrappings of the
 * same configuration, from a whole atom down to the bare bytes, and strips or rebuilds what
 * surrounds it. Lengths found in the cookie are checked against the bytes left before they are
 * used. On failure the functions return false and leave the output vector as it was. The output
 * must not be the vector that holds the cookie, since the parsers copy from views into it.
 */
#include "platform/audiotoolbox/converter/magic_cookie.h"

#include <cstring>

namespace audiotoolbox::converter {
namespace {

constexpr uint8_t kESDescriptorTag = 0x03;
constexpr uint8_t kDecoderConfigDescriptorTag = 0x04;
constexpr uint8_t kDecoderSpecificInfoTag = 0x05;
constexpr size_t kAlacSpecificConfigBytes = 24;
constexpr size_t kAtomHeaderBytes = 8;
constexpr size_t kFullBoxVersionBytes = 4;
constexpr size_t kFlacStreamInfoBytes = 34;
constexpr size_t kFlacBlockHeaderBytes = 4;

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// False when fewer than four bytes remain at `at`, so callers need no size check first. The array
// of 5 is a four-letter literal with its terminator, which is not compared.
bool hasType(std::span<const uint8_t> bytes, size_t at, const char (&type)[5]) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, type, 4) == 0;
}

// A reader over MPEG-4 descriptors: a tag, a length of one to four bytes with
// seven bits each, and the body.
class DescriptorReader {
 public:
  // Holds a view, not a copy: the cookie must outlive the reader. A step that fails leaves the
  // view unchanged.
  explicit DescriptorReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Reads a descriptor header with the given tag; on success the reader is
  // narrowed to its body.
  bool enter(uint8_t tag) {
    if (bytes_.empty() || bytes_[0] != tag) return false;
    size_t at = 1;
    size_t length = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= bytes_.size()) return false;
      const uint8_t b = bytes_[at++];
      // The high bit says that another byte follows. 0x81 0x00 gives (1 << 7) | 0 = 128, and 0x80
      // 0x80 0x80 0x22 is a padded 34.
      length = (length << 7) | (b & 0x7f);
      if ((b & 0x80) == 0) break;
      // A fourth byte that still announces another is refused, which limits a length to 28 bits.
      if (i == 3) return false;
    }
    // `at` is at most the size here, so the subtraction cannot wrap.
    if (length > bytes_.size() - at) return false;
    bytes_ = bytes_.subspan(at, length);
    return true;
  }

  bool skip(size_t n) {
    if (n > bytes_.size()) return false;
    bytes_ = bytes_.subspan(n);
    return true;
  }

  bool readByte(uint8_t& b) {
    if (bytes_.empty()) return false;
    b = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return true;
  }

  std::span<const uint8_t> rest() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

// The reader comes by value, so narrowing it does not affect the caller's. The AudioSpecificConfig
// is the body of a descriptor nested inside this one, after 13 bytes of fixed fields.
bool configFromDecoderConfig(DescriptorReader reader, std::vector<uint8_t>& config) {
  // objectTypeIndication, streamType/upStream, bufferSizeDB, maxBitrate, avgBitrate
  if (!reader.enter(kDecoderConfigDescriptorTag) || !reader.skip(1 + 1 + 3 + 4 + 4)) return false;
  // An AudioSpecificConfig takes at least two bytes: object type, rate index and channel
  // configuration.
  if (!reader.enter(kDecoderSpecificInfoTag) || reader.rest().size() < 2) return false;
  config.assign(reader.rest().begin(), reader.rest().end());
  return true;
}

bool configFromESDescriptor(std::span<const uint8_t> bytes, std::vector<uint8_t>& config) {
  DescriptorReader reader(bytes);
  uint8_t flags = 0;
  // The two skipped bytes are the ES_ID; the flags after them tell which optional fields precede
  // the decoder configuration.
  if (!reader.enter(kESDescriptorTag) || !reader.skip(2) || !reader.readByte(flags)) return false;
  if ((flags & 0x80) && !reader.skip(2)) return false;  // dependsOn_ES_ID
  if (flags & 0x40) {                                   // URL
    uint8_t urlLength = 0;
    if (!reader.readByte(urlLength) || !reader.skip(urlLength)) return false;
  }
  if ((flags & 0x20) && !reader.skip(2)) return false;  // OCR_ES_Id
  return configFromDecoderConfig(reader, config);
}

}  // namespace

bool audioSpecificConfigFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& config) {
  // Drops 12 bytes: size, type, then version and flags. What follows is read like a cookie without
  // the atom.
  if (hasType(cookie, 4, "esds")) {
    if (cookie.size() < kAtomHeaderBytes + kFullBoxVersionBytes) return false;
    cookie = cookie.subspan(kAtomHeaderBytes + kFullBoxVersionBytes);
  }
  if (cookie.empty()) return false;
  // The tags cannot be mistaken for a bare config: 0x03 and 0x04 shifted right by 3 give object
  // type 0, while a config starting with 0x12 gives 2.
  if (cookie[0] == kESDescriptorTag) return configFromESDescriptor(cookie, config);
  if (cookie[0] == kDecoderConfigDescriptorTag) return configFromDecoderConfig(DescriptorReader(cookie), config);
  // A bare AudioSpecificConfig starts with a five-bit object type, never 0.
  if (cookie.size() < 2 || (cookie[0] >> 3) == 0) return false;
  config.assign(cookie.begin(), cookie.end());
  return true;
}

// Whatever the wrapping, the result is one 36-byte 'alac' atom, the form in which libavcodec's
// ALAC decoder takes its configuration.
bool alacAtomFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& atom) {
  std::span<const uint8_t> config;
  // Walk the atoms (frma, alac, terminator) when the cookie is made of them.
  for (size_t at = 0; at + kAtomHeaderBytes <= cookie.size();) {
    const uint32_t size = read_be32(cookie.data() + at);
    // A size below 8 could keep the walk from advancing past the header, and one beyond the
    // remaining bytes would lead outside the cookie. Either ends the walk, as the bytes may be a
    // bare config.
    if (size < kAtomHeaderBytes || size > cookie.size() - at) break;
    // With a 12-byte 'frma' first, 'alac' starts at 12 and its config at 12 + 8 + 4 = 24. An
    // 'alac' atom too short for the config is stepped over.
    if (hasType(cookie, at + 4, "alac") && size >= kAtomHeaderBytes + kFullBoxVersionBytes + kAlacSpecificConfigBytes) {
      config = cookie.subspan(at + kAtomHeaderBytes + kFullBoxVersionBytes, kAlacSpecificConfigBytes);
      break;
    }
    at += size;
  }
  if (config.empty()) {
    // The bare config opens with its frame length, never an atom type after it.
    if (cookie.size() < kAlacSpecificConfigBytes || hasType(cookie, 4, "alac") || hasType(cookie, 4, "frma")) {
      return false;
    }
    // Bytes after the first 24 are dropped.
    config = cookie.first(kAlacSpecificConfigBytes);
  }
  const uint32_t atomSize = kAtomHeaderBytes + kFullBoxVersionBytes + kAlacSpecificConfigBytes;
  // The zero fill also supplies the version and flags at bytes 8 to 11; the size, 36, is written
  // big-endian.
  atom.assign(atomSize, 0);
  atom[0] = static_cast<uint8_t>(atomSize >> 24);
  atom[1] = static_cast<uint8_t>(atomSize >> 16);
  atom[2] = static_cast<uint8_t>(atomSize >> 8);
  atom[3] = static_cast<uint8_t>(atomSize);
  std::memcpy(atom.data() + 4, "alac", 4);
  std::memcpy(atom.data() + kAtomHeaderBytes + kFullBoxVersionBytes, config.data(), config.size());
  return true;
}

bool flacStreamInfoFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& streamInfo) {
  // At most one wrapper is removed. The zero test cannot catch a STREAMINFO block header, whose
  // length of 34 makes its first word nonzero, and a bare 34-byte STREAMINFO is too short for that
  // branch.
  if (hasType(cookie, 4, "dfLa")) {
    if (cookie.size() < kAtomHeaderBytes + kFullBoxVersionBytes) return false;
    cookie = cookie.subspan(kAtomHeaderBytes + kFullBoxVersionBytes);
  } else if (hasType(cookie, 0, "fLaC")) {
    cookie = cookie.subspan(4);
  } else if (cookie.size() >= kFullBoxVersionBytes + kFlacBlockHeaderBytes + kFlacStreamInfoBytes &&
             read_be32(cookie.data()) == 0) {
    cookie = cookie.subspan(kFullBoxVersionBytes);  // 'dfLa' body: version and flags first
  }
  if (cookie.size() == kFlacStreamInfoBytes) {
    streamInfo.assign(cookie.begin(), cookie.end());
    return true;
  }
  // A metadata block header: last-block flag, type 0 (STREAMINFO), 24-bit length 34.
  if (cookie.size() < kFlacBlockHeaderBytes + kFlacStreamInfoBytes || (cookie[0] & 0x7f) != 0 ||
      (read_be32(cookie.data()) & 0xffffff) != kFlacStreamInfoBytes) {
    return false;
  }
  // Headers 00 00 00 22 and 80 00 00 22 both get here, as the last-block bit is masked out.
  // Metadata blocks after STREAMINFO are left behind.
  streamInfo.assign(cookie.begin() + kFlacBlockHeaderBytes,
                    cookie.begin() + kFlacBlockHeaderBytes + kFlacStreamInfoBytes);
  return true;
}

bool extradataFromCookie(AudioFormatID format, std::span<const uint8_t> cookie, std::vector<uint8_t>& extradata) {
  switch (format) {
    case kAudioFormatMPEG4AAC:
    case kAudioFormatMPEG4AAC_HE:
    case kAudioFormatMPEG4AAC_HE_V2:
      return audioSpecificConfigFromCookie(cookie, extradata);
    case kAudioFormatAppleLossless:
      return alacAtomFromCookie(cookie, extradata);
    case kAudioFormatFLAC:
      return flacStreamInfoFromCookie(cookie, extradata);
    default:
      // Other formats need no extradata: the cookie is ignored, and clearing removes anything left
      // from an earlier call.
      extradata.clear();
      return true;
  }
}

}  // namespace audiotoolbox::converter

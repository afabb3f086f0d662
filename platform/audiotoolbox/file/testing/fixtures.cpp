/*
 * Reads audio through the file service and the stream service, and gathers both into the same kind
 * of packet list so that the two can be compared. The file route pulls: it opens a URL, asks for
 * the properties, then reads packets until none come. The stream route pushes chunks of bytes, and
 * two callbacks fill the result through a client pointer while each chunk is parsed. On both
 * routes the first failing status ends the work and is returned with whatever was gathered before
 * it.
 */
#include "platform/audiotoolbox/file/testing/fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::audio::testing {

// GoogleTest finds this by its name and prints packets with it when a comparison fails. Zero
// frames are left out: 417 bytes print as "417B", with 1024 frames as "417B/1024f".
void PrintTo(const Packet& packet, std::ostream* out) {
  *out << packet.bytes.size() << "B";
  if (packet.variableFrames) *out << "/" << packet.variableFrames << "f";
}

std::string fixturePath(const std::string& name) {
  const char* root = std::getenv("LAYER_SOURCE_DIR");
  return std::string(root ? root : LAYER_DEFAULT_SOURCE_DIR) + "/tests/fixtures/audio/" + name;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

FileRead readWithFileService(const std::string& path, uint32_t bytesPerRead) {
  FileRead r;
  CFURLRef url = layer::foundation::createURL(layer::foundation::fileURLText(path));
  AudioFileID file = nullptr;
  r.status = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
  CFRelease(url);
  if (r.status) return r;
  // The size goes in as the room available and may be changed by the call, so it is set anew
  // before each property.
  UInt32 size = sizeof r.format;
  r.status = AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &r.format);
  size = sizeof r.packetCount;
  if (!r.status) r.status = AudioFileGetProperty(file, kAudioFilePropertyAudioDataPacketCount, &size, &r.packetCount);
  size = sizeof r.upperBound;
  if (!r.status) r.status = AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &size, &r.upperBound);
  UInt32 cookieSize = 0;
  // The status of this query is tested but not stored: a file without a cookie is no failure.
  if (!r.status && AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr) == noErr) {
    r.cookie.resize(cookieSize);
    r.status = AudioFileGetProperty(file, kAudioFilePropertyMagicCookieData, &cookieSize, r.cookie.data());
  }
  std::vector<uint8_t> buffer(bytesPerRead);
  // As many descriptions as bytes are enough while a packet takes at least one byte, so the same
  // number limits both.
  std::vector<AudioStreamPacketDescription> descriptions(bytesPerRead);
  SInt64 next = 0;
  while (!r.status) {
    UInt32 bytes = bytesPerRead;
    UInt32 packets = bytesPerRead;
    r.status = AudioFileReadPacketData(file, false, &bytes, descriptions.data(), next, &packets, buffer.data());
    // Success with zero packets is the end of the data. A failing read leaves before its packets
    // are stored.
    if (r.status || packets == 0) break;
    for (UInt32 i = 0; i < packets; ++i) {
      const AudioStreamPacketDescription& d = descriptions[i];
      const uint8_t* p = buffer.data() + d.mStartOffset;
      r.packets.push_back({std::vector<uint8_t>(p, p + d.mDataByteSize), d.mVariableFramesInPacket});
    }
    // The position counts packets, not bytes.
    next += packets;
  }
  AudioFileClose(file);
  return r;
}

namespace {

struct StreamClient {
  AudioFileStreamID stream = nullptr;
  StreamRead* read = nullptr;
};

void onProperty(void* client, AudioFileStreamID stream, AudioFileStreamPropertyID property,
                AudioFileStreamPropertyFlags*) {
  auto* c = static_cast<StreamClient*>(client);
  // Every announcement is recorded, also those whose value is not fetched below, so that tests can
  // check the order.
  c->read->properties.push_back(property);
  if (property == kAudioFileStreamProperty_DataFormat) {
    UInt32 size = sizeof c->read->format;
    AudioFileStreamGetProperty(stream, property, &size, &c->read->format);
  } else if (property == kAudioFileStreamProperty_MagicCookieData) {
    UInt32 size = 0;
    if (AudioFileStreamGetPropertyInfo(stream, property, &size, nullptr) == noErr) {
      c->read->cookie.resize(size);
      AudioFileStreamGetProperty(stream, property, &size, c->read->cookie.data());
    }
  }
}

// Without descriptions the batch is cut by the format's bytes per packet, so onProperty must have
// stored the format first. With 4 bytes per packet, 3 packets are bytes 0-3, 4-7 and 8-11, and the
// batch must be 12 bytes long.
void onPackets(void* client, UInt32 bytes, UInt32 packets, const void* data,
               AudioStreamPacketDescription* descriptions) {
  auto* c = static_cast<StreamClient*>(client);
  const auto* p = static_cast<const uint8_t*>(data);
  if (descriptions == nullptr) {
    ++c->read->callbacksWithoutDescriptions;
    uint32_t each = c->read->format.mBytesPerPacket;
    for (UInt32 i = 0; i < packets; ++i) {
      c->read->packets.push_back({std::vector<uint8_t>(p + i * each, p + (i + 1) * each), 0});
    }
    if (each * packets != bytes) c->read->packets.push_back({{}, 0xFFFFFFFF});  // marks a bad batch
    return;
  }
  ++c->read->callbacksWithDescriptions;
  for (UInt32 i = 0; i < packets; ++i) {
    const AudioStreamPacketDescription& d = descriptions[i];
    // A packet outside the batch, such as offset 90 and size 20 in 100 bytes, is replaced by the
    // bad-batch marker; the others are still collected.
    if (d.mStartOffset < 0 || d.mStartOffset + d.mDataByteSize > bytes) {
      c->read->packets.push_back({{}, 0xFFFFFFFF});
      continue;
    }
    c->read->packets.push_back(
        {std::vector<uint8_t>(p + d.mStartOffset, p + d.mStartOffset + d.mDataByteSize), d.mVariableFramesInPacket});
  }
}

}  // namespace

StreamRead readWithStreamService(const std::vector<uint8_t>& bytes, const std::function<size_t()>& nextChunk,
                                 AudioFileTypeID hint) {
  StreamRead r;
  // The callbacks write into the local result through this pointer, so the stream is closed before
  // the function returns.
  StreamClient client{nullptr, &r};
  r.status = AudioFileStreamOpen(&client, onProperty, onPackets, hint, &client.stream);
  if (r.status) return r;
  for (size_t at = 0; at < bytes.size() && !r.status;) {
    // A chunk size of 0 is raised to 1, or the loop would not advance, and the last chunk is cut
    // to what is left: 10 bytes in fours go as 4, 4, 2.
    size_t n = std::min(bytes.size() - at, std::max<size_t>(1, nextChunk()));
    r.status = AudioFileStreamParseBytes(client.stream, static_cast<UInt32>(n), bytes.data() + at, 0);
    at += n;
  }
  // Asked after the pushing, also when a parse failed. A refusal only clears packetCountKnown and
  // leaves the status alone.
  UInt64 count = 0;
  UInt32 size = sizeof count;
  r.packetCountKnown =
      AudioFileStreamGetProperty(client.stream, kAudioFileStreamProperty_AudioDataPacketCount, &size, &count) == noErr;
  r.packetCount = count;
  AudioFileStreamClose(client.stream);
  return r;
}

}  // namespace layer::audio::testing

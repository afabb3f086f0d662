// The audio file service: one scan at open builds the packet table; reads
// then go straight from the file into the caller's buffer.

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/file/audio_file_internal.h"
#include "platform/audiotoolbox/file/packet_table.h"
#include "platform/audiotoolbox/file/parser/parse_driver.h"
#include "platform/audiotoolbox/file/parser/probe_parser.h"
#include "platform/audiotoolbox/file/property_values.h"

// What an AudioFileID points to. openAudioFile hands it out only after a complete scan, and
// AudioFileClose deletes it. The source stays open in between because packet data is not kept in
// memory: the table only says where to read it.
struct OpaqueAudioFileID {
  std::unique_ptr<layer::audio::ByteSource> source;
  layer::audio::StreamInfo info;
  layer::audio::PacketTable table;
};

namespace layer::audio {

namespace {

// The scan reads the file in pieces of this size.
constexpr size_t kScanChunkBytes = 256 * 1024;

// Collects the scan's packets into the table.
class TableBuilder final : public ParserEvents {
 public:
  // Holds a reference, so the table must outlive the builder; in scan it belongs to the file being
  // opened.
  explicit TableBuilder(PacketTable& table) : table_(table) {}
  // Nothing to do during the scan, since the stream's properties are taken from the parser in one
  // go at its end.
  void propertyFound(AudioFileStreamPropertyID) override {}
  // Records only where packets lie and ignores their bytes. The offset is a position in the file,
  // and the descriptions count from it.
  void packetsFound(uint64_t offset, const uint8_t*, uint64_t byteCount, uint64_t packetCount,
                    const AudioStreamPacketDescription* descriptions) override {
    // Also keeps the division below from dividing by zero.
    if (packetCount == 0) return;
    if (descriptions == nullptr) {
      // Without descriptions the packets are of equal size, so 4096 bytes in 1024 packets make one
      // run of 4-byte packets rather than 1024 entries.
      table_.addConstantRun(offset, static_cast<uint32_t>(byteCount / packetCount), packetCount);
      return;
    }
    for (uint64_t i = 0; i < packetCount; ++i) {
      const AudioStreamPacketDescription& d = descriptions[i];
      // Turns the relative offset into a file position: a batch at 1000 with a packet starting at
      // 417 gives 1417.
      table_.addPacket(offset + static_cast<uint64_t>(d.mStartOffset), d.mDataByteSize, d.mVariableFramesInPacket);
    }
  }

 private:
  PacketTable& table_;
};

// Feeds the file to the parser from start to end, or until the driver is done, while the builder
// fills the table. On an error the table may be partly filled, and the caller discards the file.
OSStatus scan(OpaqueAudioFileID& file, AudioFileTypeID typeHint) {
  TableBuilder builder(file.table);
  ParseContext context{ParseMode::Scan, file.source->size(), &builder};
  std::unique_ptr<ContainerParser> parser = createParser(typeHint, context);
  ParseDriver driver(*parser);
  std::vector<uint8_t> chunk(kScanChunkBytes);
  const uint64_t size = file.source->size();
  uint64_t at = 0;
  while (at < size && !driver.done()) {
    // Data the parser does not need is stepped over without being read. The loop then checks
    // again, as the skip may have reached the end of the file.
    if (uint64_t skip = driver.pendingSkip()) {
      // A skip may point beyond the file: with 3000 bytes left, a skip of 5000 moves only 3000.
      uint64_t jump = std::min(skip, size - at);
      driver.skipAhead(jump);
      at += jump;
      continue;
    }
    // The last piece is usually shorter: a 600 KiB file is read as 256, 256 and 88 KiB.
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
    if (!file.source->readAt(at, chunk.data(), n)) return kAudioFileUnspecifiedError;
    if (OSStatus s = driver.push(chunk.data(), n)) return s;
    at += n;
  }
  // Comes before info() is read and the table is sealed, so whatever the parser settles at the end
  // is included in both.
  if (OSStatus s = driver.finish()) return s;
  file.info = parser->info();
  if (!file.info.hasFormat) {
    // A file type of 0 means no container was recognised; otherwise the type is known but no
    // usable format was found in it.
    return file.info.fileType == 0 ? kAudioFileUnsupportedFileTypeError : kAudioFileInvalidFileError;
  }
  file.table.seal();
  return noErr;
}

}  // namespace

// Takes ownership of the source. On failure the source and the half-built file are destroyed and
// the caller's handle stays null.
OSStatus openAudioFile(std::unique_ptr<ByteSource> source, AudioFileTypeID typeHint, AudioFileID* outAudioFile) {
  if (outAudioFile == nullptr || source == nullptr) return kAudio_ParamError;
  *outAudioFile = nullptr;
  auto file = std::make_unique<OpaqueAudioFileID>();
  file->source = std::move(source);
  if (OSStatus s = scan(*file, typeHint)) return s;
  *outAudioFile = file.release();
  return noErr;
}

size_t packetTableMemoryBytes(AudioFileID file) { return file ? file->table.memoryBytes() : 0; }

}  // namespace layer::audio

using namespace layer::audio;

OSStatus AudioFileOpenURL(CFURLRef inFileRef, AudioFilePermissions inPermissions, AudioFileTypeID inFileTypeHint,
                          AudioFileID* outAudioFile) {
  if (outAudioFile == nullptr) return kAudio_ParamError;
  *outAudioFile = nullptr;
  if (inFileRef == nullptr) return kAudio_ParamError;
  // Tested before the read permission, so a read-and-write request is reported as unsupported,
  // while a request with neither bit gets the permissions error.
  if (inPermissions & kAudioFileWritePermission) return kAudioFileOperationNotSupportedError;
  if (!(inPermissions & kAudioFileReadPermission)) return kAudioFilePermissionsError;
  std::optional<std::string> path = layer::foundation::fileSystemPath(inFileRef);
  if (!path) return kAudioFileUnspecifiedError;  // not a local file
  std::unique_ptr<ByteSource> source;
  if (OSStatus s = openFileSource(*path, source)) return s;
  return openAudioFile(std::move(source), inFileTypeHint, outAudioFile);
}

OSStatus AudioFileClose(AudioFileID inAudioFile) {
  if (inAudioFile == nullptr) return kAudio_ParamError;
  // Closes the source and frees the table with it; the handle must not be used afterwards.
  delete inAudioFile;
  return noErr;
}

namespace {

// Gathers what the property functions need. The result points into the file, so it is built for
// each query and must not outlive the handle.
PropertyValues fileProperties(const OpaqueAudioFileID& file) {
  PropertyValues v;
  v.info = &file.info;
  v.packetCount = file.table.count();
  v.audioDataByteCount = file.table.byteCount();
  v.maximumPacketSize = file.table.maximumPacketSize();
  v.table = &file.table;
  return v;
}

}  // namespace

OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32* outDataSize,
                                  UInt32* isWritable) {
  if (inAudioFile == nullptr) return kAudio_ParamError;
  UInt32 size = 0;
  // On an error neither output is written.
  if (OSStatus s = propertySize(fileProperties(*inAudioFile), inPropertyID, size)) return s;
  if (outDataSize) *outDataSize = size;
  // The property is reported as read-only, whichever one is asked about.
  if (isWritable) *isWritable = 0;
  return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32* ioDataSize,
                              void* outPropertyData) {
  // Unlike in AudioFileGetPropertyInfo, the output pointers are required here.
  if (inAudioFile == nullptr || ioDataSize == nullptr || outPropertyData == nullptr) return kAudio_ParamError;
  return propertyValue(fileProperties(*inAudioFile), inPropertyID, *ioDataSize, outPropertyData);
}

// Works in two passes: first it decides how many whole packets fit the byte and packet limits,
// then it reads them run by run. The packets end up back to back in outBuffer, whatever gaps
// separate them in the file.
OSStatus AudioFileReadPacketData(AudioFileID inAudioFile, Boolean inUseCache, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions, SInt64 inStartingPacket,
                                 UInt32* ioNumPackets, void* outBuffer) {
  if (inAudioFile == nullptr || ioNumBytes == nullptr || ioNumPackets == nullptr) return kAudio_ParamError;
  if (inStartingPacket < 0) return kAudioFileInvalidPacketOffsetError;
  const PacketTable& table = inAudioFile->table;
  const uint64_t first = static_cast<uint64_t>(inStartingPacket);
  // Both limits are saved before the counts are zeroed, so every return after that point reports
  // nothing read unless the end is reached.
  const uint32_t budget = *ioNumBytes;
  const uint32_t wanted = *ioNumPackets;
  *ioNumBytes = 0;
  *ioNumPackets = 0;
  // Reading at or past the end is a success with zero packets, which is how a caller detects the
  // end. It is decided before outBuffer is checked, so null is accepted here.
  if (first >= table.count() || wanted == 0) return noErr;  // the end, or nothing asked for
  if (outBuffer == nullptr) return kAudio_ParamError;

  // Whole packets within both limits.
  uint64_t last = first;  // one past the last packet to read
  uint64_t bytes = 0;
  // With 100 packets, a request for 10 from packet 95 ends at 100 and returns 5.
  const uint64_t end = std::min<uint64_t>(table.count(), first + wanted);
  if (table.constantSize()) {
    uint32_t size = table.at(first).size;
    // Zero-sized packets take no room, so all of them fit, and the division by zero is avoided.
    // Otherwise a budget of 1000 with 300-byte packets fits 3.
    uint64_t fit = size == 0 ? end - first : budget / size;
    last = first + std::min(fit, end - first);
    bytes = (last - first) * size;
  } else {
    while (last < end) {
      uint32_t size = table.at(last).size;
      // Stops at the first packet that does not fit, even if a later one would: sizes 400, 500,
      // 300 and 50 with a budget of 1000 give two packets and 900 bytes.
      if (bytes + size > budget) break;
      bytes += size;
      ++last;
    }
  }
  if (last == first) return kAudioFileBadPropertySizeError;  // the next packet is larger than the buffer

  // One read per run of packets that lie next to each other in the file.
  auto* out = static_cast<uint8_t*>(outBuffer);
  uint64_t written = 0;
  for (uint64_t p = first; p < last;) {
    PacketTable::Location run = table.at(p);
    uint64_t runBytes = run.size;
    uint64_t q = p + 1;
    if (table.constantSize()) {
      // A constant-size table is read in one go: the rest of the request is treated as a single
      // run.
      runBytes = (last - p) * run.size;
      q = last;
    } else {
      while (q < last) {
        PacketTable::Location next = table.at(q);
        // A run at 100 holding 50 bytes so far is extended by a packet at 150; one at 158 has a
        // gap before it and starts the next run.
        if (next.offset != run.offset + runBytes) break;
        runBytes += next.size;
        ++q;
      }
    }
    // A run of empty packets needs no read. If a later run fails, the buffer may already hold
    // earlier ones, but both counts remain zero.
    if (runBytes > 0 && !inAudioFile->source->readAt(run.offset, out + written, static_cast<size_t>(runBytes))) {
      return kAudioFileEndOfFileError;  // the file shrank since it was opened
    }
    if (outPacketDescriptions) {
      uint64_t at = written;
      for (uint64_t i = p; i < q; ++i) {
        // The caller's array starts at the first packet requested, not at packet 0 of the file.
        AudioStreamPacketDescription& d = outPacketDescriptions[i - first];
        uint32_t size = table.constantSize() ? run.size : table.at(i).size;
        // Offsets count from the start of outBuffer, not from the file, so they continue across
        // runs without the file's gaps.
        d.mStartOffset = static_cast<SInt64>(at);
        d.mDataByteSize = size;
        d.mVariableFramesInPacket = table.framesIn(i);
        at += size;
      }
    }
    written += runBytes;
    p = q;
  }
  *ioNumBytes = static_cast<UInt32>(written);
  *ioNumPackets = static_cast<UInt32>(last - first);
  // The byte total cannot exceed the caller's 32-bit budget, so the narrowing to UInt32 loses
  // nothing.
  return noErr;
}

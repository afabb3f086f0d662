// The audio file stream service: the container parsers in stream mode, with
// the client's callbacks run from inside AudioFileStreamParseBytes.

#include <memory>
#include <vector>

#include "platform/audiotoolbox/audio_file_stream.h"
#include "platform/audiotoolbox/file/parser/parse_driver.h"
#include "platform/audiotoolbox/file/parser/probe_parser.h"
#include "platform/audiotoolbox/file/property_values.h"

namespace {

using namespace layer::audio;

// Forwards the parser's events to the client's callbacks.
class CallbackEvents final : public ParserEvents {
 public:
  CallbackEvents(void* client, AudioFileStream_PropertyListenerProc onProperty, AudioFileStream_PacketsProc onPackets)
      : client_(client), onProperty_(onProperty), onPackets_(onPackets) {}

  // The stream's handle is the address of the object that contains this one, so it can't be passed
  // to the constructor. AudioFileStreamOpen sets it right after construction and before any bytes
  // are parsed; until then a callback would receive a null stream.
  void attach(AudioFileStreamID stream) { stream_ = stream; }

  void propertyFound(AudioFileStreamPropertyID property) override {
    if (onProperty_ == nullptr) return;
    // The callback needs somewhere to write flags. What it writes is dropped when this call
    // returns.
    AudioFileStreamPropertyFlags flags = 0;
    onProperty_(client_, stream_, property, &flags);
  }

  // The first argument is not passed on, because the client's callback has no place for it. Both
  // counts are narrowed to 32 bits for the callback.
  void packetsFound(uint64_t, const uint8_t* bytes, uint64_t byteCount, uint64_t packetCount,
                    const AudioStreamPacketDescription* descriptions) override {
    if (onPackets_ == nullptr || packetCount == 0) return;
    // The callback takes a writable array; hand it a copy it may change.
    AudioStreamPacketDescription* given = nullptr;
    // Null descriptions are passed on as null, so the client can tell packets of constant size
    // from packets that need a description each.
    if (descriptions) {
      copies_.assign(descriptions, descriptions + packetCount);
      given = copies_.data();
    }
    onPackets_(client_, static_cast<UInt32>(byteCount), static_cast<UInt32>(packetCount), bytes, given);
  }

 private:
  void* client_;
  AudioFileStream_PropertyListenerProc onProperty_;
  AudioFileStream_PacketsProc onPackets_;
  AudioFileStreamID stream_ = nullptr;
  // Kept between calls so that its memory is reused. The array a client gets is overwritten by the
  // next call that has descriptions, so it is good only during the callback.
  std::vector<AudioStreamPacketDescription> copies_;
};

}  // namespace

// What the public handle points to. Member order matters: the parser is built with a pointer to
// events and the driver with a reference to the parser, so each must be declared after what it
// uses. Destruction then runs in reverse, and nothing outlives what it points to.
struct OpaqueAudioFileStreamID {
  OpaqueAudioFileStreamID(void* client, AudioFileStream_PropertyListenerProc onProperty,
                          AudioFileStream_PacketsProc onPackets, AudioFileTypeID hint)
      : events(client, onProperty, onPackets),
        parser(createParser(hint, ParseContext{ParseMode::Stream, std::nullopt, &events})),
        driver(*parser) {}

  CallbackEvents events;
  std::unique_ptr<ContainerParser> parser;
  ParseDriver driver;
  bool parsing = false;  // a callback that parses again on the same stream is refused
};

OSStatus AudioFileStreamOpen(void* inClientData, AudioFileStream_PropertyListenerProc inPropertyListenerProc,
                             AudioFileStream_PacketsProc inPacketsProc, AudioFileTypeID inFileTypeHint,
                             AudioFileStreamID* outAudioFileStream) {
  // The out pointer is checked first and cleared next, so the later failures all leave the caller
  // with a null handle.
  if (outAudioFileStream == nullptr) return kAudio_ParamError;
  *outAudioFileStream = nullptr;
  if (inPropertyListenerProc == nullptr || inPacketsProc == nullptr) return kAudio_ParamError;
  if (!knownFileType(inFileTypeHint)) return kAudioFileStreamError_UnsupportedFileType;
  auto stream =
      std::make_unique<OpaqueAudioFileStreamID>(inClientData, inPropertyListenerProc, inPacketsProc, inFileTypeHint);
  stream->events.attach(stream.get());
  *outAudioFileStream = stream.release();
  return noErr;
}

OSStatus AudioFileStreamParseBytes(AudioFileStreamID inAudioFileStream, UInt32 inDataByteSize, const void* inData,
                                   AudioFileStreamParseFlags inFlags) {
  // Runs the client's callbacks on the caller's thread before it returns. A null inData is
  // accepted when the size is 0, which lets a caller pass flags with no bytes.
  if (inAudioFileStream == nullptr) return kAudio_ParamError;
  if (inDataByteSize > 0 && inData == nullptr) return kAudio_ParamError;
  if (inAudioFileStream->parsing) return kAudioFileStreamError_IllegalOperation;
  // Set before discontinuity() as well as push(), so the guard covers both calls into the driver.
  // Both this function and AudioFileStreamClose test it.
  inAudioFileStream->parsing = true;
  // The driver must hear of the gap before it gets the bytes that follow it.
  if (inFlags & kAudioFileStreamParseFlag_Discontinuity) inAudioFileStream->driver.discontinuity();
  OSStatus s = inAudioFileStream->driver.push(static_cast<const uint8_t*>(inData), inDataByteSize);
  inAudioFileStream->parsing = false;
  return s;
}

namespace {

// Built anew for each query, so it shows what the parser knows at that moment. The info pointer
// leads into the parser, so the result must not outlive the stream. The getters don't test the
// parsing flag, which lets a property listener read values from inside AudioFileStreamParseBytes.
PropertyValues streamProperties(const OpaqueAudioFileStreamID& stream) {
  PropertyValues v;
  v.info = &stream.parser->info();
  v.packetCount = v.info->packetCount;
  v.audioDataByteCount = v.info->audioDataByteCount;
  v.stream = true;
  return v;
}

}  // namespace

OSStatus AudioFileStreamGetPropertyInfo(AudioFileStreamID inAudioFileStream, AudioFileStreamPropertyID inPropertyID,
                                        UInt32* outPropertyDataSize, Boolean* outWritable) {
  if (inAudioFileStream == nullptr) return kAudio_ParamError;
  UInt32 size = 0;
  // Any status but noErr returns here, with both outputs untouched. Either output may be null if
  // the caller doesn't want it.
  if (OSStatus s = propertySize(streamProperties(*inAudioFileStream), inPropertyID, size)) return s;
  if (outPropertyDataSize) *outPropertyDataSize = size;
  if (outWritable) *outWritable = 0;
  return noErr;
}

OSStatus AudioFileStreamGetProperty(AudioFileStreamID inAudioFileStream, AudioFileStreamPropertyID inPropertyID,
                                    UInt32* ioPropertyDataSize, void* outPropertyData) {
  if (inAudioFileStream == nullptr || ioPropertyDataSize == nullptr || outPropertyData == nullptr) {
    return kAudio_ParamError;
  }
  return propertyValue(streamProperties(*inAudioFileStream), inPropertyID, *ioPropertyDataSize, outPropertyData);
}

OSStatus AudioFileStreamClose(AudioFileStreamID inAudioFileStream) {
  if (inAudioFileStream == nullptr) return kAudio_ParamError;
  // A close from inside a callback would delete the parser and driver while their functions are
  // still running, so the client has to wait until AudioFileStreamParseBytes returns.
  if (inAudioFileStream->parsing) return kAudioFileStreamError_IllegalOperation;
  delete inAudioFileStream;
  return noErr;
}

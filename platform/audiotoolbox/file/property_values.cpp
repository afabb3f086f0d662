/*
 * Answers size and value queries about an audio file or stream from one PropertyValues.
 * propertySize decides whether a property is offered and known; propertyValue calls it first and
 * relies on its checks when it reads optional values. Values that must be worked out come from
 * helpers that report when the facts do not suffice, with packetFrames feeding both
 * packetTableInfo and bitRate. The info pointer must be set, since both queries read through it.
 */
#include "platform/audiotoolbox/file/property_values.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace layer::audio {

namespace {

// Returns 0 when no source gives a bound, which propertySize reports as unknown. With a largest
// packet of 1000 and a codec limit of 1500 the result is 1500, whatever the header declares.
uint32_t upperBound(const PropertyValues& v) {
  // The codec's limit where it has one; a file knows its largest packet too.
  // A bound a header declares (a hostile one can be huge, and make a reader
  // that sizes its reads by it read nothing) serves only without either.
  uint32_t bound = std::max(v.maximumPacketSize, v.info->packetSizeUpperBound);
  if (bound == 0) bound = v.info->declaredPacketSizeBound;
  if (bound == 0 && v.info->hasFormat) bound = v.info->format.mBytesPerPacket;
  return bound;
}

// Reads its input from t and writes the answer back into it: mFrame gives mPacket and the offset,
// or mPacket gives mFrame. Any property other than FrameToPacket is taken as PacketToFrame, so
// callers must pass only these two.
OSStatus translate(const PropertyValues& v, UInt32 property, AudioFramePacketTranslation& t) {
  const AudioStreamBasicDescription& f = v.info->format;
  if (property == kAudioFilePropertyFrameToPacket) {
    // Negative input is refused before the cast to unsigned further down could turn it into a huge
    // frame number.
    if (t.mFrame < 0) return kAudioFileInvalidPacketOffsetError;
    if (f.mFramesPerPacket != 0) {
      // With 1024 frames per packet, frame 2500 lies in packet 2 at offset 452.
      t.mPacket = t.mFrame / f.mFramesPerPacket;
      t.mFrameOffsetInPacket = static_cast<UInt32>(t.mFrame % f.mFramesPerPacket);
      return noErr;
    }
    // Zero frames per packet means that the count varies, and then only a table that records it
    // can answer.
    if (v.table == nullptr || !v.table->variableFrames()) return kAudioFileStreamError_ValueUnknown;
    uint64_t packet = 0;
    uint32_t inPacket = 0;
    v.table->frameToPacket(static_cast<uint64_t>(t.mFrame), packet, inPacket);
    t.mPacket = static_cast<SInt64>(packet);
    t.mFrameOffsetInPacket = inPacket;
    return noErr;
  }
  if (t.mPacket < 0) return kAudioFileInvalidPacketOffsetError;
  if (f.mFramesPerPacket != 0) {
    // Dividing the limit instead of multiplying the input finds an overflow before the product
    // below is formed.
    if (t.mPacket > std::numeric_limits<SInt64>::max() / f.mFramesPerPacket) return kAudioFileInvalidPacketOffsetError;
    t.mFrame = t.mPacket * f.mFramesPerPacket;
    t.mFrameOffsetInPacket = 0;
    return noErr;
  }
  if (v.table == nullptr || !v.table->variableFrames()) return kAudioFileStreamError_ValueUnknown;
  t.mFrame = static_cast<SInt64>(v.table->packetToFrame(static_cast<uint64_t>(t.mPacket)));
  t.mFrameOffsetInPacket = 0;
  return noErr;
}

// Frames all packets hold, when known.
std::optional<uint64_t> packetFrames(const PropertyValues& v) {
  // A table with varying frames has the exact total; otherwise the total is a product, such as 100
  // packets of 1152 frames giving 115200.
  if (v.table != nullptr && v.table->variableFrames()) return v.table->totalFrames();
  const UInt32 each = v.info->format.mFramesPerPacket;
  // The zero test must precede the division, and the division keeps the product within 64 bits.
  if (!v.packetCount || each == 0 || *v.packetCount > UINT64_MAX / each) return std::nullopt;
  return *v.packetCount * each;
}

// What the container declares, bounded by what its packets hold (a header may
// claim more audio than there is); packets of one frame each (PCM) are all
// audio. Unknown otherwise.
std::optional<AudioFilePacketTableInfo> packetTableInfo(const PropertyValues& v) {
  // With 10 packets of 1024 frames, 2112 priming and 8000 valid frames leave a remainder of 128. A
  // claim of 9000 valid frames is cut to 8128, and the remainder is 0.
  const StreamInfo& info = *v.info;
  const std::optional<uint64_t> total = packetFrames(v);
  AudioFilePacketTableInfo t{};
  if (info.validFrames) {
    uint64_t priming = info.primingFrames;
    uint64_t valid = *info.validFrames;
    if (total) {
      // Priming is limited first, so that the subtraction in the next line cannot go below zero.
      priming = std::min(priming, *total);
      valid = std::min(valid, *total - priming);
    }
    // With a known total the remainder is derived, so the three parts add up to it; the declared
    // remainder serves only without one.
    uint64_t remainder = total ? *total - priming - valid : info.remainderFrames.value_or(0);
    // The valid and remainder fields are signed, the latter with only 32 bits. Counts that do not
    // fit give no answer rather than a wrapped one.
    if (valid > static_cast<uint64_t>(std::numeric_limits<SInt64>::max()) ||
        remainder > static_cast<uint64_t>(std::numeric_limits<SInt32>::max())) {
      return std::nullopt;
    }
    t.mNumberValidFrames = static_cast<SInt64>(valid);
    t.mPrimingFrames = static_cast<SInt32>(priming);
    t.mRemainderFrames = static_cast<SInt32>(remainder);
    return t;
  }
  // Priming and remainder stay zero here. The packet size test leaves out formats whose packets
  // vary in size.
  if (info.format.mFramesPerPacket == 1 && info.format.mBytesPerPacket != 0 && total &&
      *total <= static_cast<uint64_t>(std::numeric_limits<SInt64>::max())) {
    t.mNumberValidFrames = static_cast<SInt64>(*total);
    return t;
  }
  return std::nullopt;
}

// Bits per second: the one rate of constant-bitrate MPEG audio, the average a
// header declares, the average over a file's packets, or what constant-size
// packets give. The declared average wins over the file's own so that a file
// and a stream of it agree.
std::optional<uint32_t> bitRate(const PropertyValues& v) {
  const StreamInfo& info = *v.info;
  const AudioStreamBasicDescription& f = info.format;
  // Zero stands for no declared rate and lets the calculations below run.
  if (info.bitRate != 0) return info.bitRate;
  if (f.mBytesPerPacket != 0 && f.mFramesPerPacket != 0) {
    // Packets of 4 bytes and one frame at 44100 Hz give 1411200. The factor 8.0 moves the whole
    // product to double, and the cap keeps the result within 32 bits.
    return static_cast<uint32_t>(std::min(f.mBytesPerPacket * 8.0 * f.mSampleRate / f.mFramesPerPacket, 4.0e9));
  }
  const std::optional<uint64_t> frames = packetFrames(v);
  // A million bytes over 2646000 frames at 44100 Hz, which is 60 seconds, give 133333. Without a
  // table there is no byte count to average.
  if (v.table != nullptr && frames && *frames > 0 && f.mSampleRate > 0) {
    return static_cast<uint32_t>(
        std::min(static_cast<double>(v.table->byteCount()) * 8.0 * f.mSampleRate / static_cast<double>(*frames), 4.0e9));
  }
  return std::nullopt;
}

// What the parser states, true or false, wins over the guess from the format.
bool constantBitRate(const StreamInfo& info) {
  if (info.constantBitRate) return *info.constantBitRate;
  return info.format.mBytesPerPacket != 0 && info.format.mFramesPerPacket != 0;
}

// A short buffer leaves both out and ioSize untouched; a larger one is accepted and ioSize lowered
// to the bytes written. T fixes that size, so callers name it where the source may have another
// type. The copy by memcpy asks no alignment of out.
template <typename T>
OSStatus put(const T& value, UInt32& ioSize, void* out) {
  if (ioSize < sizeof(T)) return kAudioFileBadPropertySizeError;
  std::memcpy(out, &value, sizeof(T));
  ioSize = sizeof(T);
  return noErr;
}

}  // namespace

// Writes size only on success. Each value that propertyValue dereferences must be checked here,
// because it does not test again.
OSStatus propertySize(const PropertyValues& v, UInt32 property, UInt32& size) {
  const StreamInfo& info = *v.info;
  switch (property) {
    case kAudioFilePropertyFileFormat:
      if (info.fileType == 0) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt32);
      return noErr;
    case kAudioFilePropertyDataFormat:
      if (!info.hasFormat) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(AudioStreamBasicDescription);
      return noErr;
    case kAudioFilePropertyMagicCookieData:
      // A missing cookie is reported as a property not offered, unlike a missing format or packet
      // count, which is reported as unknown.
      if (info.magicCookie.empty()) return kAudioFileUnsupportedPropertyError;
      size = static_cast<UInt32>(info.magicCookie.size());
      return noErr;
    case kAudioFilePropertyAudioDataPacketCount:
      if (!v.packetCount) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt64);
      return noErr;
    case kAudioFilePropertyAudioDataByteCount:
      if (!v.audioDataByteCount) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt64);
      return noErr;
    case kAudioFilePropertyMaximumPacketSize:
    case kAudioFilePropertyPacketSizeUpperBound:
      if (upperBound(v) == 0) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt32);
      return noErr;
    case kAudioFilePropertyDataOffset:
      if (!info.dataOffset) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(SInt64);
      return noErr;
    case kAudioFilePropertyFrameToPacket:
    case kAudioFilePropertyPacketToFrame:
      // A format is enough for the size; the translation itself can still fail in propertyValue.
      if (!info.hasFormat) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(AudioFramePacketTranslation);
      return noErr;
    case kAudioFileStreamProperty_ReadyToProducePackets:
      if (!v.stream) return kAudioFileUnsupportedPropertyError;
      size = sizeof(UInt32);
      return noErr;
    case kAudioFilePropertyIsOptimized:
      if (v.stream) return kAudioFileUnsupportedPropertyError;
      size = sizeof(UInt32);
      return noErr;
    case kAudioFilePropertyEstimatedDuration:
      if (v.stream || !info.hasFormat) return kAudioFileUnsupportedPropertyError;
      size = sizeof(Float64);
      return noErr;
    case kAudioFilePropertyPacketTableInfo:
      // Works out the whole table info just to learn whether there is one; propertyValue then
      // computes it again from the same facts.
      if (!info.hasFormat || !packetTableInfo(v)) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(AudioFilePacketTableInfo);
      return noErr;
    case kAudioFilePropertyBitRate:
      if (!info.hasFormat || !bitRate(v)) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt32);
      return noErr;
    case kAudioFilePropertyLayerConstantBitRate:
      if (!info.hasFormat) return kAudioFileStreamError_ValueUnknown;
      size = sizeof(UInt32);
      return noErr;
    default:
      return kAudioFileUnsupportedPropertyError;
  }
}

// On failure neither out nor ioSize is changed, as each check comes before the write.
OSStatus propertyValue(const PropertyValues& v, UInt32 property, UInt32& ioSize, void* out) {
  UInt32 size = 0;
  if (OSStatus s = propertySize(v, property, size)) return s;
  const StreamInfo& info = *v.info;
  switch (property) {
    case kAudioFilePropertyFileFormat:
      return put<UInt32>(info.fileType, ioSize, out);
    case kAudioFilePropertyDataFormat:
      return put(info.format, ioSize, out);
    case kAudioFilePropertyMagicCookieData:
      // The cookie's length varies, so the check that put makes for fixed types is done by hand.
      if (ioSize < size) return kAudioFileBadPropertySizeError;
      std::memcpy(out, info.magicCookie.data(), size);
      ioSize = size;
      return noErr;
    case kAudioFilePropertyAudioDataPacketCount:
      return put<UInt64>(*v.packetCount, ioSize, out);
    case kAudioFilePropertyAudioDataByteCount:
      return put<UInt64>(*v.audioDataByteCount, ioSize, out);
    case kAudioFilePropertyMaximumPacketSize:
      // The largest packet seen goes before the bound: with 800 seen and a codec limit of 1500,
      // this answers 800 and the upper bound query 1500.
      return put<UInt32>(v.maximumPacketSize != 0 ? v.maximumPacketSize : upperBound(v), ioSize, out);
    case kAudioFilePropertyPacketSizeUpperBound:
      return put<UInt32>(upperBound(v), ioSize, out);
    case kAudioFilePropertyDataOffset:
      return put<SInt64>(static_cast<SInt64>(*info.dataOffset), ioSize, out);
    case kAudioFilePropertyFrameToPacket:
    case kAudioFilePropertyPacketToFrame: {
      // The buffer also carries the input, so its size must be checked before the read, not just
      // in put.
      if (ioSize < sizeof(AudioFramePacketTranslation)) return kAudioFileBadPropertySizeError;
      AudioFramePacketTranslation t;
      std::memcpy(&t, out, sizeof t);
      if (OSStatus s = translate(v, property, t)) return s;
      return put(t, ioSize, out);
    }
    case kAudioFileStreamProperty_ReadyToProducePackets:
      return put<UInt32>(info.readyToProducePackets ? 1 : 0, ioSize, out);
    case kAudioFilePropertyIsOptimized:
      return put<UInt32>(1, ioSize, out);
    case kAudioFilePropertyPacketTableInfo:
      return put(*packetTableInfo(v), ioSize, out);
    case kAudioFilePropertyBitRate:
      return put<UInt32>(*bitRate(v), ioSize, out);
    case kAudioFilePropertyLayerConstantBitRate:
      return put<UInt32>(constantBitRate(info) ? 1 : 0, ioSize, out);
    case kAudioFilePropertyEstimatedDuration: {
      const AudioStreamBasicDescription& f = info.format;
      // An unknown packet count counts as 0 and gives a zero duration instead of a failure.
      // Without varying frames, 1000 packets of 1152 frames at 48000 Hz last 24 seconds.
      double frames = v.table && v.table->variableFrames()
                          ? static_cast<double>(v.table->totalFrames())
                          : static_cast<double>(v.packetCount.value_or(0)) * f.mFramesPerPacket;
      return put<Float64>(f.mSampleRate > 0 ? frames / f.mSampleRate : 0.0, ioSize, out);
    }
    default:
      // A property added to propertySize alone ends up here.
      return kAudioFileUnsupportedPropertyError;
  }
}

}  // namespace layer::audio

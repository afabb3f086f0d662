// Feeds hostile packets and cookies to every decoder path of the audio
// converter, with varying targets, batch sizes, fill sizes and resets.
//
// Input: source selector, target selector, batch selector, cookie length
// (little-endian 16 bits) and cookie, then packets, each a little-endian
// 16-bit length and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audiotoolbox/audio_converter.h"

namespace {

// The sizes follow from depth and channels: 24 bits in mono give 3 bytes a frame, 16 bits in
// stereo give 4. The depth must be a multiple of 8, as the division drops the rest.
AudioStreamBasicDescription pcm(UInt32 bits, UInt32 flags, UInt32 channels, double rate) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = flags | kAudioFormatFlagIsPacked;
  f.mBitsPerChannel = bits;
  f.mChannelsPerFrame = channels;
  f.mBytesPerFrame = f.mBytesPerPacket = bits / 8 * channels;
  f.mFramesPerPacket = 1;
  return f;
}

// Leaves the byte sizes at zero, which later makes the feed count packets by description instead
// of by byte.
AudioStreamBasicDescription compressed(AudioFormatID id, UInt32 framesPerPacket, UInt32 channels, double rate) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = rate;
  f.mFormatID = id;
  f.mChannelsPerFrame = channels;
  f.mFramesPerPacket = framesPerPacket;
  return f;
}

// One byte per sample, so a frame, which is also a packet, has as many bytes as channels.
AudioStreamBasicDescription companded(AudioFormatID id, UInt32 channels) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = 8000;
  f.mFormatID = id;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 8;
  f.mBytesPerFrame = f.mBytesPerPacket = channels;
  f.mFramesPerPacket = 1;
  return f;
}

// The first input byte picks an entry modulo the table's length, so adding or moving entries
// changes what saved inputs exercise.
const AudioStreamBasicDescription kSources[] = {
    pcm(16, kAudioFormatFlagIsSignedInteger, 2, 44100),
    pcm(24, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian, 1, 48000),
    pcm(8, 0, 1, 22050),
    pcm(32, kAudioFormatFlagIsFloat, 2, 96000),
    pcm(64, kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian, 3, 8000),
    companded(kAudioFormatULaw, 1),
    companded(kAudioFormatALaw, 2),
    compressed(kAudioFormatMPEGLayer1, 384, 2, 44100),
    compressed(kAudioFormatMPEGLayer2, 1152, 2, 48000),
    compressed(kAudioFormatMPEGLayer3, 1152, 2, 44100),
    compressed(kAudioFormatMPEG4AAC, 1024, 2, 44100),
    compressed(kAudioFormatMPEG4AAC_HE, 2048, 2, 48000),
    compressed(kAudioFormatAppleLossless, 4096, 2, 44100),
    compressed(kAudioFormatFLAC, 0, 2, 44100),
};

// The input's packets and the read position, plus the storage behind the last batch. The converter
// receives pointers into batch and descriptions, so they are members that outlive the callback.
struct Feed {
  std::vector<std::vector<uint8_t>> packets;
  size_t next = 0;
  size_t perBatch = 1;
  bool constantSize = false;
  std::vector<uint8_t> batch;
  std::vector<AudioStreamPacketDescription> descriptions;
};

// Hands over up to perBatch packets, joined end to end in one buffer.
OSStatus feedProc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                  AudioStreamPacketDescription** outDescriptions, void* user) {
  auto& feed = *static_cast<Feed*>(user);
  *ioPackets = 0;
  feed.batch.clear();
  feed.descriptions.clear();
  while (feed.next < feed.packets.size() && feed.descriptions.size() < feed.perBatch) {
    const auto& p = feed.packets[feed.next++];
    // The offset is taken before the bytes are appended: packets of 5 and 3 bytes start at 0 and
    // 5.
    feed.descriptions.push_back({static_cast<SInt64>(feed.batch.size()), 0, static_cast<UInt32>(p.size())});
    feed.batch.insert(feed.batch.end(), p.begin(), p.end());
  }
  // Zero packets with noErr tells the converter that the input has ended.
  if (feed.descriptions.empty()) return noErr;
  // Taken only after the loop, since appending can move the storage.
  ioData->mBuffers[0].mData = feed.batch.data();
  ioData->mBuffers[0].mDataByteSize = static_cast<UInt32>(feed.batch.size());
  // Constant-size formats claim as many packets as the bytes hold; the
  // converter must hold them to the bytes it was given.
  *ioPackets =
      feed.constantSize ? static_cast<UInt32>(feed.batch.size()) : static_cast<UInt32>(feed.descriptions.size());
  if (outDescriptions != nullptr) *outDescriptions = feed.descriptions.data();
  return noErr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const AudioStreamBasicDescription& source = kSources[data[0] % (sizeof kSources / sizeof kSources[0])];
  const uint8_t targetSelector = data[1];
  const uint8_t batchSelector = data[2];
  const size_t cookieSize = data[3] | (size_t{data[4]} << 8);
  size_t at = 5;
  // The subtraction cannot wrap, because size is at least 5 here.
  if (cookieSize > size - at) return 0;
  const uint8_t* cookie = data + at;
  at += cookieSize;

  Feed feed;
  // The low three bits give 1 to 8 packets per callback.
  feed.perBatch = 1 + (batchSelector & 7);
  feed.constantSize = source.mBytesPerPacket > 0;
  while (at + 2 <= size && feed.packets.size() < 4096) {
    size_t length = data[at] | (size_t{data[at + 1]} << 8);
    at += 2;
    // A length beyond the remaining bytes is cut to them, so a truncated input still ends in a
    // usable packet.
    length = std::min(length, size - at);
    feed.packets.emplace_back(data + at, data + at + length);
    at += length;
  }

  static const UInt32 kBits[] = {8, 16, 24, 32};
  static const double kRates[] = {0, 8000, 44100, 48000};
  // Selector bits 0-1 pick the depth, bit 2 the byte order, bit 3 the channels and bits 4-5 the
  // rate: 0x2D means 16 bits, big-endian, stereo, 44100.
  AudioStreamBasicDescription target{};
  target.mFormatID = kAudioFormatLinearPCM;
  target.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                        ((targetSelector & 4) ? UInt32{kAudioFormatFlagIsBigEndian} : 0u);
  target.mBitsPerChannel = kBits[targetSelector & 3];
  target.mChannelsPerFrame = 1 + ((targetSelector >> 3) & 1);
  target.mSampleRate = kRates[(targetSelector >> 4) & 3];
  target.mBytesPerFrame = target.mBytesPerPacket = target.mBitsPerChannel / 8 * target.mChannelsPerFrame;
  target.mFramesPerPacket = 1;

  AudioConverterRef converter = nullptr;
  if (AudioConverterNew(&source, &target, &converter) != noErr) return 0;
  if (cookieSize > 0) {
    AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie, static_cast<UInt32>(cookieSize),
                              cookie);
  }
  // The upper five bits give 1 to 3008 frames. Bit 7 also asks for the reset below, so resets
  // occur only with fills of 1553 frames or more.
  const UInt32 framesPerFill = 1 + ((batchSelector >> 3) * 97);
  std::vector<uint8_t> out(static_cast<size_t>(framesPerFill) * target.mBytesPerFrame);
  for (int fill = 0; fill < 4096; ++fill) {
    // Comes after three fills, and the feed is not rewound: the converter resumes with the packets
    // that follow.
    if (fill == 3 && (batchSelector & 0x80)) AudioConverterReset(converter);
    // Built anew each round because the converter writes the byte count it produced into the list.
    AudioBufferList list{1, {{target.mChannelsPerFrame, static_cast<UInt32>(out.size()), out.data()}}};
    UInt32 frames = framesPerFill;
    const OSStatus status = AudioConverterFillComplexBuffer(converter, feedProc, &feed, &frames, &list, nullptr);
    if (status != noErr || frames == 0) break;
  }
  AudioConverterDispose(converter);
  return 0;
}

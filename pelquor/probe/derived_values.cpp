#include "pelquor/probe/derived_values.h"

#include <cmath>
#include <limits>

namespace pelquor {

namespace {

// Truncates toward zero; values beyond the target's range (or NaN) saturate
// (NaN to 0) instead of being undefined.
template <typename Int>
Int truncateSaturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

}  // namespace

DerivedValues deriveValues(const AudioStreamBasicDescription& format, UInt64 packetCount) {
  DerivedValues v;
  const UInt64 framesPerPacket = format.mFramesPerPacket;
  const Float64 sampleRate = format.mSampleRate;
  v.frames = framesPerPacket != 0 ? framesPerPacket * packetCount : 0;
  v.durationMillis = truncateSaturating<SInt64>(static_cast<double>(v.frames * 1000) / sampleRate);
  // With frames 0 this is the IEEE result: +infinity for packets, NaN for none.
  v.frameRate = static_cast<float>(static_cast<double>(packetCount) * sampleRate / static_cast<double>(v.frames));
  if (format.mBytesPerPacket != 0 && format.mFramesPerPacket != 0) {
    v.bitRate = truncateSaturating<SInt32>(static_cast<double>(format.mBytesPerPacket) * 8.0 * sampleRate /
                                           static_cast<double>(format.mFramesPerPacket));
    v.variableBitRate = false;
  }
  v.bigEndian = format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
  return v;
}

}  // namespace pelquor

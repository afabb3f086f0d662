/*
 * Fills basic descriptions for uncompressed and 8-bit companded audio, where a packet is one
 * frame, and bounds the sample rates worth accepting.
 */
#include "platform/audiotoolbox/file/shared/pcm_format.h"

#include <cmath>

namespace layer::audio {

AudioStreamBasicDescription linearPCM(double sampleRate, uint32_t channels, uint32_t containerBytes, uint32_t validBits,
                                      SampleKind kind, bool bigEndian) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = sampleRate;
  d.mFormatID = kAudioFormatLinearPCM;
  // Any kind other than these two sets neither flag, which the platform reads as unsigned
  // integers.
  if (kind == SampleKind::Float) d.mFormatFlags |= kAudioFormatFlagIsFloat;
  if (kind == SampleKind::SignedInteger) d.mFormatFlags |= kAudioFormatFlagIsSignedInteger;
  if (bigEndian) d.mFormatFlags |= kAudioFormatFlagIsBigEndian;
  // Samples that fill their container are packed; narrower ones are marked as sitting in its high
  // bits. Stereo with 24 valid bits in 4 bytes is aligned high, with 8 bytes a frame.
  if (validBits == containerBytes * 8) {
    d.mFormatFlags |= kAudioFormatFlagIsPacked;
  } else {
    d.mFormatFlags |= kAudioFormatFlagIsAlignedHigh;
  }
  d.mChannelsPerFrame = channels;
  d.mBitsPerChannel = validBits;
  d.mBytesPerFrame = containerBytes * channels;
  d.mBytesPerPacket = d.mBytesPerFrame;
  d.mFramesPerPacket = 1;
  return d;
}

AudioStreamBasicDescription companded(AudioFormatID format, double sampleRate, uint32_t channels) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = sampleRate;
  d.mFormatID = format;
  d.mChannelsPerFrame = channels;
  d.mBitsPerChannel = 8;
  // One byte per sample makes the frame size equal to the channel count.
  d.mBytesPerFrame = channels;
  d.mBytesPerPacket = channels;
  d.mFramesPerPacket = 1;
  return d;
}

// Both limits are inclusive, and NaN and infinities are refused.
bool plausibleRate(double sampleRate) { return std::isfinite(sampleRate) && sampleRate >= 1 && sampleRate <= 1.0e7; }

}  // namespace layer::audio

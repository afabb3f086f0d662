// What the format probe derives from a stream's basic description and its
// packet count: frames, duration, packet rate, bit rate and two flags.
//
//   pelquor::DerivedValues v = pelquor::deriveValues(format, packetCount);
//   v.durationMillis, v.frameRate, v.bitRate ...
#pragma once

#include "platform/audiotoolbox/core_audio_types.h"

namespace pelquor {

struct DerivedValues {
  UInt64 frames = 0;            // mFramesPerPacket x packets; 0 when the frames per packet vary
  SInt64 durationMillis = 0;    // frames x 1000 / sample rate, truncated
  float frameRate = 0;          // packets per second; infinite or NaN when frames is 0
  SInt32 bitRate = -1;          // bits per second for constant packet sizes; -1 otherwise
  bool variableBitRate = true;  // false only when bytes and frames per packet are both fixed
  bool bigEndian = false;       // big-endian linear PCM only
};

DerivedValues deriveValues(const AudioStreamBasicDescription& format, UInt64 packetCount);

}  // namespace pelquor

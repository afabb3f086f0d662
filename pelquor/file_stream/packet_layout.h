// How the file packet stream reads a file: the largest packet and how many
// packets one read asks for, from the format and the file's packet size bound.
//
//   pelquor::PacketLayout layout = pelquor::packetLayout(format.mBytesPerPacket, upperBound);
//   if (layout.status != noErr) ...;  // no usable bound
#pragma once

#include "platform/audiotoolbox/core_audio_types.h"

namespace pelquor {

struct PacketLayout {
  OSStatus status = noErr;   // kAudioFileInvalidFileError when the bound is 0
  UInt32 maxPacketSize = 0;  // bytes
  UInt32 packetsPerRead = 0;
};

// bytesPerPacket is the format's (0: packets vary, upperBound then counts).
// A read asks for 32768 / maxPacketSize packets, and never for none: packets
// larger than 32768 bytes are read one at a time.
PacketLayout packetLayout(UInt32 bytesPerPacket, UInt32 upperBound);

}  // namespace pelquor

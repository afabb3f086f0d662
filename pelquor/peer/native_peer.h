// The leading part of the native record of every stream of the bridge (file
// packet stream, parser stream, decoding stream). A decoding stream reads its
// source's packets, format and cookie through this part, whatever the source's
// kind. Bytes cross to Java only through the stream's direct buffer: after a
// fill, bytes 0 .. bufferSize-1 hold the whole packets firstPacket ..
// nextPacket-1 in `format`, and packetDescriptions (when set) describes exactly
// these packets, offsets counted from the buffer's start.
//
//   struct CAURLPeer : CANativePeer { AudioFileID audioFile = nullptr; };
//   jlong handle = pelquor::toHandle(new CAURLPeer);
//   auto* peer = static_cast<CAURLPeer*>(pelquor::fromHandle(handle));
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>

#include "platform/audiotoolbox/core_audio_types.h"

struct CANativePeer {
  // JNI environment of the current call, refreshed by every entry point whose
  // platform callbacks call into Java; meaningless outside that call.
  JNIEnv* env = nullptr;
  // The stream's Java object, a local reference valid during the current call only.
  jobject javaStream = nullptr;
  // Format of the bytes the stream puts into its buffer; mFormatID 0: not yet known.
  AudioStreamBasicDescription format{};
  // One description per packet in the buffer; null when all packets have the same size.
  std::unique_ptr<AudioStreamPacketDescription[]> packetDescriptions;
  // The Java buffer's memory, taken again at every fill.
  void* buffer = nullptr;
  // Valid bytes in the buffer after a fill (its limit).
  UInt32 bufferSize = 0;
  // Packets asked for per read (file stream only).
  UInt32 packetsPerRead = 0;
  // The packet after those in the buffer, and the first one in it.
  SInt64 nextPacket = 0;
  SInt64 firstPacket = 0;
  // Largest packet in bytes (file stream only).
  UInt32 maxPacketSize = 0;
  // The codec's magic cookie from the container, magicCookieSize bytes; null and 0 when none.
  std::unique_ptr<UInt8[]> magicCookie;
  UInt32 magicCookieSize = 0;

  // Packets in the buffer after a fill.
  SInt64 packetsInBuffer() const { return nextPacket - firstPacket; }
};

namespace pelquor {

// Bytes a file or parser stream expects its buffer to take per fill.
inline constexpr UInt32 kReadSize = 32768;

// A record's handle for Java: the address of its CANativePeer part.
inline jlong toHandle(CANativePeer* peer) { return static_cast<jlong>(reinterpret_cast<intptr_t>(peer)); }
inline CANativePeer* fromHandle(jlong handle) { return reinterpret_cast<CANativePeer*>(static_cast<intptr_t>(handle)); }

}  // namespace pelquor

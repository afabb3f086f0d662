#include "pelquor/file_stream/packet_layout.h"

#include <algorithm>

#include "pelquor/peer/native_peer.h"
#include "platform/audiotoolbox/audio_file.h"

namespace pelquor {

PacketLayout packetLayout(UInt32 bytesPerPacket, UInt32 upperBound) {
  PacketLayout layout;
  layout.maxPacketSize = bytesPerPacket != 0 ? bytesPerPacket : upperBound;
  // A bound of 0 would make the read count a division by zero: the file is broken.
  if (layout.maxPacketSize == 0) {
    layout.status = kAudioFileInvalidFileError;
    return layout;
  }
  layout.packetsPerRead = std::max<UInt32>(1, kReadSize / layout.maxPacketSize);
  return layout;
}

}  // namespace pelquor

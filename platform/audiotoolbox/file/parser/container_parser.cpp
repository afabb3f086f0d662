/*
 * Announces what the header told, once per parser, with the ready flag as guard. Optional
 * properties are reported only if already filled in, so info_ must be complete before the call.
 */
#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

void ContainerParser::announceReady() {
  if (info_.readyToProducePackets) return;
  info_.readyToProducePackets = true;
  ParserEvents& out = events();
  out.propertyFound(kAudioFileStreamProperty_FileFormat);
  out.propertyFound(kAudioFileStreamProperty_DataFormat);
  if (!info_.magicCookie.empty()) out.propertyFound(kAudioFileStreamProperty_MagicCookieData);
  if (info_.audioDataByteCount) out.propertyFound(kAudioFileStreamProperty_AudioDataByteCount);
  if (info_.packetCount) out.propertyFound(kAudioFileStreamProperty_AudioDataPacketCount);
  if (info_.dataOffset) out.propertyFound(kAudioFileStreamProperty_DataOffset);
  // Comes last, so that a listener has heard of the other properties before packets arrive.
  out.propertyFound(kAudioFileStreamProperty_ReadyToProducePackets);
}

}  // namespace layer::audio

// MPEG-4 audio configuration, parsed once for every container that carries
// AAC (MP4, CAF, ADTS): the AudioSpecificConfig (ISO 14496-3 1.6.2.1) and the
// elementary stream descriptor around it (ISO 14496-1 7.2.6.5).
//
// The AAC magic cookie these services hand out is an ES_Descriptor exactly as
// it stands in an 'esds' box after the box's 4 bytes of version and flags:
//   03 len  ES_ID(2) flags(1)
//     04 len  objectTypeIndication(1) streamType<<2|1 (1) bufferSizeDB(3) maxBitrate(4) avgBitrate(4)
//       05 len  AudioSpecificConfig
//     06 01 02  (SLConfigDescriptor, predefined MP4)
// with each len in the expandable form (1 to 4 bytes of 7 bits, high bit "more").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audiotoolbox/core_audio_types.h"

namespace layer::audio {

struct AudioSpecificConfig {
  uint32_t objectType = 0;        // 2 = AAC LC, 5 = SBR (HE), 29 = PS (HE v2)
  uint32_t sampleRate = 0;        // Hz of the core coder
  uint32_t outputSampleRate = 0;  // Hz after SBR, when signalled; else sampleRate
  uint32_t channelConfiguration = 0;
  uint32_t framesPerPacket = 1024;
};

std::optional<AudioSpecificConfig> parseAudioSpecificConfig(const uint8_t* data, size_t size);

// What an ES_Descriptor (starting at its 0x03 tag) holds for audio.
struct EsDescriptor {
  uint8_t objectTypeIndication = 0;  // 0x40 MPEG-4 audio, 0x66-0x68 MPEG-2 AAC, 0x69/0x6B MPEG-1/2 audio
  std::vector<uint8_t> decoderSpecificInfo;
};
std::optional<EsDescriptor> parseEsDescriptor(const uint8_t* data, size_t size);

// The ES_Descriptor for an AudioSpecificConfig (the cookie of ADTS streams).
std::vector<uint8_t> esDescriptorFor(const std::vector<uint8_t>& audioSpecificConfig, uint32_t averageBitrate);
// The two-byte AudioSpecificConfig an ADTS header stands for.
std::vector<uint8_t> audioSpecificConfigFromAdts(uint32_t objectType, uint32_t sampleRateIndex, uint32_t channels);

// The basic description of AAC with this config; `channelsFallback` where the
// config leaves the channels to the container. Nothing for unsupported configs.
std::optional<AudioStreamBasicDescription> aacFormat(const AudioSpecificConfig& config, uint32_t channelsFallback);

uint32_t aacSampleRateForIndex(uint32_t index);  // 0 for reserved indices
// AAC frames hold at most 6144 bits a channel (ISO 14496-3 4.5.3.1).
inline uint32_t aacPacketSizeBound(uint32_t channels) { return 768 * (channels == 0 ? 2 : channels); }

}  // namespace layer::audio

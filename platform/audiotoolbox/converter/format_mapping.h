// Which libavcodec decoder reads a source format, and which targets the
// converter writes. Both checks run when a converter is made, so a pair of
// formats it cannot convert is refused there ('fmt?') and not at the first fill.
#pragma once

#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "platform/audiotoolbox/core_audio_types.h"

namespace audiotoolbox::converter {

// The decoder for a source format. Linear PCM in every packed integer or float
// form (either byte order, unsigned 8-bit included) decodes through
// libavcodec's PCM decoders like the compressed formats, so every source
// reaches the output stage as a decoded frame. Returns nothing for what the
// converter cannot read.
std::optional<AVCodecID> decoderForSource(const AudioStreamBasicDescription& source);

// Whether the source needs its channel count and sample rate from the
// description (PCM and the companding laws carry no headers of their own).
bool sourceIsHeaderless(AVCodecID codec);

// The interleaved signed integer PCM the converter writes.
struct PcmTarget {
  int bitsPerSample = 16;  // 8, 16, 24 or 32, packed
  bool bigEndian = false;
  int channels = 2;  // 1 to 8
  // 0 keeps the rate of the decoded audio: no resampling.
  int sampleRate = 0;
  int bytesPerFrame() const { return bitsPerSample / 8 * channels; }
};

// Reads a target description; nothing for a target the converter cannot write.
std::optional<PcmTarget> pcmTargetFromDescription(const AudioStreamBasicDescription& target);

}  // namespace audiotoolbox::converter

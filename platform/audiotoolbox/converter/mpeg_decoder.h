// Which decoder reads MPEG audio Layers II and III: libmpg123 where it
// decodes faster than libavcodec, libavcodec elsewhere. Both give the same PCM
// within one 16-bit step. Layer I always goes to libavcodec: no encoder the
// tests can run makes it, so libmpg123's Layer I would be unproven here.
//
// The choice is made per build (one file per architecture) and per layer,
// from bench/decode's figures:
// - x86-64: Layer II by libmpg123, in half of libavcodec's time; Layer III
//   by libavcodec, whose float decoder is as fast as libmpg123 or faster on
//   most signals (libmpg123 wins only on sparse, tonal ones);
// - arm64: libavcodec. libmpg123 probes the CPU's instructions there by
//   trying them under its own SIGILL handler, and a library inside the JVM
//   must not replace the JVM's signal handlers; the arm64 build does not
//   link libmpg123 at all.
//
// The environment variable LAYER_MPEG_DECODER, "libavcodec" or "libmpg123",
// overrides the choice for both layers for the whole process, so that the
// decoding benchmarks can compare the two; a decoder the build lacks, or any
// other value, leaves the build's choice.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "platform/audiotoolbox/converter/format_mapping.h"
#include "platform/audiotoolbox/converter/packet_decoder.h"
#include "platform/audiotoolbox/audio_converter.h"

namespace audiotoolbox::converter {

enum class MpegDecoder { kLibavcodec, kLibmpg123 };

inline constexpr const char* kMpegDecoderVariable = "LAYER_MPEG_DECODER";

// Whether the choice applies to `codec`: MPEG audio Layer II or III.
bool isChosenMpegCodec(AVCodecID codec);

// The decoder for `codec` (any codec; the choice matters only where
// isChosenMpegCodec): the environment's, read once per process, or the build's.
MpegDecoder mpegDecoderFor(AVCodecID codec);

// Whether this build has libmpg123.
bool hasMpg123Decoder();

// Opens a libmpg123 decoder for `codec` writing for `target`; 'fmt?' in a
// build without it.
OSStatus openMpg123Decoder(AVCodecID codec, const PcmTarget& target, std::unique_ptr<PacketDecoder>& decoder);

namespace internal {
// The build's own choice for `codec` (one definition per architecture).
MpegDecoder preferredMpegDecoder(AVCodecID codec);
}  // namespace internal

}  // namespace audiotoolbox::converter

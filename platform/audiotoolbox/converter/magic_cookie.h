// Turns the magic cookie a container hands over into the codec configuration
// libavcodec expects as extradata. Containers give the cookie in the platform's
// forms, and some keep the atom or box around it; each reader accepts those
// wrappers and rejects what is truncated or not the codec's configuration.
//
//   std::vector<uint8_t> extradata;
//   if (!extradataFromCookie(kAudioFormatMPEG4AAC, cookie, extradata)) return kAudioConverterErr_UnspecifiedError;
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audiotoolbox/core_audio_types.h"

namespace audiotoolbox::converter {

// AAC: an MPEG-4 ES descriptor (optionally inside an 'esds' atom), a bare
// DecoderConfigDescriptor, or the AudioSpecificConfig itself; yields the
// AudioSpecificConfig.
bool audioSpecificConfigFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& config);

// ALAC: the 24-byte ALAC specific config, alone, inside an 'alac' atom, or
// after a 'frma' atom; yields the 36-byte 'alac' atom the decoder reads.
bool alacAtomFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& atom);

// FLAC: the 34-byte STREAMINFO, with its metadata block header, after "fLaC",
// or inside a 'dfLa' box; yields the bare STREAMINFO.
bool flacStreamInfoFromCookie(std::span<const uint8_t> cookie, std::vector<uint8_t>& streamInfo);

// Dispatches on the format. Formats that take no configuration accept any
// cookie and yield nothing. Returns false when the cookie is not usable.
bool extradataFromCookie(AudioFormatID format, std::span<const uint8_t> cookie, std::vector<uint8_t>& extradata);

}  // namespace audiotoolbox::converter

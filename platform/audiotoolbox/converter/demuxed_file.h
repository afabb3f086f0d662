// The packets and format of a file's first audio stream, read with
// libavformat, with the magic cookie in the form the containers give it: the
// input that tests and benchmarks feed to the converter without the
// container services.
//
//   std::optional<Demuxed> stream = demuxFile("/tmp/tone.m4a");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audiotoolbox/core_audio_types.h"

namespace audiotoolbox::converter::testing {

struct Demuxed {
  AudioStreamBasicDescription format{};
  std::vector<uint8_t> cookie;  // the platform's form for the codec, empty when none
  std::vector<std::vector<uint8_t>> packets;
};

// Nothing when the file cannot be opened.
std::optional<Demuxed> demuxFile(const std::string& path);

}  // namespace audiotoolbox::converter::testing

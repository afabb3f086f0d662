// Fuzzes the AiffParser in stream mode (chunking chosen by the input) and in a scan.
#include "platform/audiotoolbox/file/containers/aiff/aiff_parser.h"
#include "platform/audiotoolbox/file/testing/fuzz_push.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return layer::audio::fuzzing::fuzzParser(data, size, [](const layer::audio::ParseContext& context) {
    return std::make_unique<layer::audio::AiffParser>(context);
  });
}

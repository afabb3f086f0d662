// Recognises the container from its first bytes (after any ID3v2 tags), then
// hands every later step to that container's parser. The type hint decides
// only where the content does not: raw MPEG or ADTS frames after garbage.
//
//   std::unique_ptr<ContainerParser> parser = createParser(hint, context);
#pragma once

#include <memory>

#include "platform/audiotoolbox/file/parser/container_parser.h"

namespace layer::audio {

std::unique_ptr<ContainerParser> createParser(AudioFileTypeID typeHint, const ParseContext& context);

// Whether a type hint names a container these parsers read (0 is "none").
bool knownFileType(AudioFileTypeID type);

}  // namespace layer::audio

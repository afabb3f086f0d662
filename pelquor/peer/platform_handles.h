// Owners of the platform objects the bridge opens within one call.
//
//   pelquor::ScopedURL url(urlRef);                  // CFRelease at scope end
//   pelquor::ScopedAudioFile file(fileID);           // AudioFileClose at scope end
#pragma once

#include <memory>

#include "platform/audiotoolbox/audio_file_stream.h"

namespace pelquor {

struct URLReleaser {
  void operator()(const __CFURL* url) const { CFRelease(url); }
};
using ScopedURL = std::unique_ptr<const __CFURL, URLReleaser>;

struct AudioFileCloser {
  void operator()(OpaqueAudioFileID* file) const { AudioFileClose(file); }
};
using ScopedAudioFile = std::unique_ptr<OpaqueAudioFileID, AudioFileCloser>;

struct AudioFileStreamCloser {
  void operator()(OpaqueAudioFileStreamID* stream) const { AudioFileStreamClose(stream); }
};
using ScopedAudioFileStream = std::unique_ptr<OpaqueAudioFileStreamID, AudioFileStreamCloser>;

}  // namespace pelquor

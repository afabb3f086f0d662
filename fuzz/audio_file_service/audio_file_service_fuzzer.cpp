// Fuzzes the audio file service over an in-memory file: open (type by
// content), every property, and reads of every packet in small batches.
#include <algorithm>
#include <vector>

#include "platform/audiotoolbox/file/audio_file_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace layer::audio;
  AudioFileID file = nullptr;
  if (openAudioFile(memorySource(std::vector<uint8_t>(data, data + size)), 0, &file) != noErr) return 0;
  AudioStreamBasicDescription format;
  UInt32 propertySize = sizeof format;
  AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &propertySize, &format);
  // Stays 0 if the property call fails without writing; the buffer size below allows for that.
  UInt32 bound = 0;
  propertySize = sizeof bound;
  AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &propertySize, &bound);
  UInt32 cookieSize = 0;
  if (AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr) == noErr) {
    std::vector<uint8_t> cookie(cookieSize);
    AudioFileGetProperty(file, kAudioFilePropertyMagicCookieData, &cookieSize, cookie.data());
  }
  AudioFramePacketTranslation t{};
  t.mFrame = static_cast<SInt64>(size) * 3;
  propertySize = sizeof t;
  AudioFileGetProperty(file, kAudioFilePropertyFrameToPacket, &propertySize, &t);
  // Room for four packets, with the bound held between 1 byte and 1 MiB, so a huge value from the
  // file cannot exhaust memory.
  std::vector<uint8_t> buffer(std::min<size_t>(std::max<UInt32>(bound, 1), size_t{1} << 20) * 4);
  std::vector<AudioStreamPacketDescription> descriptions(64);
  for (SInt64 next = 0;;) {
    // Both are read and written by the call, so they are set again each round.
    UInt32 bytes = static_cast<UInt32>(buffer.size()), packets = 64;
    // Zero packets must end the loop too, since next would no longer advance.
    if (AudioFileReadPacketData(file, false, &bytes, descriptions.data(), next, &packets, buffer.data()) != noErr ||
        packets == 0) {
      break;
    }
    // Reporting more bytes than the buffer holds counts as a failure even when nothing crashed.
    if (bytes > buffer.size()) __builtin_trap();
    next += packets;
  }
  AudioFileClose(file);
  return 0;
}

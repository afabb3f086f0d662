// Reads every packet of an audio file the way the file packet stream does
// (one AudioFileReadPacketData of up to 32768 bytes per fill, into one
// buffer), with no JNI: the peer the Java side is measured against.
// usage: read_packets_native FILE_URL RUNS
// Prints one line per run: "<fills> <wall nanoseconds> <thread CPU nanoseconds>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "pelquor/file_stream/packet_layout.h"
#include "platform/audiotoolbox/audio_file.h"

namespace {

long long threadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE_URL RUNS\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[2]);
  CFURLRef url = layer::foundation::createURL(argv[1]);
  AudioFileID file = nullptr;
  if (url == nullptr || AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file) != noErr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  CFRelease(url);
  AudioStreamBasicDescription format{};
  UInt32 size = sizeof format;
  AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format);
  UInt32 upperBound = 0;
  size = sizeof upperBound;
  if (format.mBytesPerPacket == 0)
    AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &size, &upperBound);
  const UInt32 packetsPerRead = pelquor::packetLayout(format.mBytesPerPacket, upperBound).packetsPerRead;
  std::vector<AudioStreamPacketDescription> descriptions(packetsPerRead);
  std::vector<unsigned char> buffer(32768);
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const long long cpuStart = threadCpuNanoseconds();
    SInt64 next = 0;
    long fills = 0;
    for (;;) {
      UInt32 bytes = static_cast<UInt32>(buffer.size());
      UInt32 packets = packetsPerRead;
      if (AudioFileReadPacketData(file, false, &bytes, format.mBytesPerPacket ? nullptr : descriptions.data(), next,
                                  &packets, buffer.data()) != noErr) {
        std::fprintf(stderr, "read failed\n");
        return 1;
      }
      ++fills;
      if (packets == 0) break;
      next += packets;
    }
    const long long cpu = threadCpuNanoseconds() - cpuStart;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%ld %lld %lld\n", fills, static_cast<long long>(ns.count()), cpu);
  }
  AudioFileClose(file);
  return 0;
}

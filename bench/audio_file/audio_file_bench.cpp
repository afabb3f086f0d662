// Opens each file and reads every packet with the audio file service, in
// 32 KiB reads as the decoding bridge does, against FFmpeg demuxing the same
// file (`ffmpeg -v quiet -i X -map 0:a -c copy -f null -`). Prints medians of
// wall and CPU time, their ratios, and the packet table's bytes per packet.
// usage: audio_file_bench [--runs N] FILE...
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/file/audio_file_internal.h"
#include "platform/foundation/core_foundation/cf_url.h"

namespace {

// Both fields are in seconds; main multiplies the medians by 1e3 to print milliseconds.
struct Timing {
  double wallSeconds;
  double cpuSeconds;
};

// Sums user and system time: 1 s + 250000 us of user time and 500000 us of system time give 1.75.
// With RUSAGE_CHILDREN the total covers only children that have been waited for.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct ReadResult {
  uint64_t packets = 0;
  uint64_t bytes = 0;
  size_t tableBytes = 0;
  bool ok = false;
};

// Walks the whole file from open to close, so both costs fall inside the time taken by timeOurs. A
// failed open returns early with ok still false.
ReadResult readAll(const std::string& path) {
  ReadResult r;
  CFURLRef url = layer::foundation::createURL(layer::foundation::fileURLText(path));
  AudioFileID file = nullptr;
  OSStatus s = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
  CFRelease(url);
  if (s) return r;
  AudioStreamBasicDescription format;
  UInt32 size = sizeof format;
  AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format);
  UInt32 bound = format.mBytesPerPacket;
  size = sizeof bound;
  if (bound == 0) AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &size, &bound);
  const UInt32 kReadBytes = 32768;
  // Fixed-size packets of 4 bytes give 8192 per read. A bound of zero, or one above 32768, gives 0
  // and the loop below is skipped.
  UInt32 perRead = bound ? kReadBytes / bound : 0;
  std::vector<uint8_t> buffer(kReadBytes);
  std::vector<AudioStreamPacketDescription> descriptions(std::max<UInt32>(perRead, 1));
  for (SInt64 next = 0; perRead > 0;) {
    // The call takes capacities in these two and writes back what it read, so they are set afresh
    // on each pass.
    UInt32 bytes = kReadBytes, packets = perRead;
    if (AudioFileReadPacketData(file, false, &bytes, format.mBytesPerPacket ? nullptr : descriptions.data(), next,
                                &packets, buffer.data()) != noErr ||
        packets == 0) {
      break;
    }
    // The position counts packets, not bytes.
    next += packets;
    r.packets += packets;
    r.bytes += bytes;
  }
  // Must come before the close, while the file handle is still valid.
  r.tableBytes = layer::audio::packetTableMemoryBytes(file);
  AudioFileClose(file);
  r.ok = true;
  return r;
}

Timing timeOurs(const std::string& path, ReadResult& result) {
  double cpu = cpuSeconds(RUSAGE_SELF), wall = now();
  result = readAll(path);
  return {now() - wall, cpuSeconds(RUSAGE_SELF) - cpu};
}

// The wall time includes fork, exec and the start-up of ffmpeg. waitpid has to come before the
// second CPU reading, because the child's time joins RUSAGE_CHILDREN only once it is reaped.
Timing timeFfmpeg(const std::string& path) {
  double cpu = cpuSeconds(RUSAGE_CHILDREN), wall = now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "quiet", "-i", path.c_str(), "-map", "0:a", "-c", "copy", "-f", "null",
           "-", static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit skips the stdio flush, so table rows still buffered from
    // the parent are not printed twice.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {now() - wall, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

// Sorts its own copy. An even count takes the upper middle value: of four samples, the third.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  std::printf("%-12s %9s %10s %10s %10s %10s %8s %8s %10s\n", "file", "packets", "ours ms", "ffmpeg ms", "ours cpu",
              "ff cpu", "wall x", "cpu x", "table B/p");
  for (const std::string& path : files) {
    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    ReadResult result;
    for (int r = 0; r < runs; ++r) {  // interleaved, so both see the same machine
      Timing a = timeOurs(path, result);
      Timing b = timeFfmpeg(path);
      oursWall.push_back(a.wallSeconds);
      oursCpu.push_back(a.cpuSeconds);
      theirsWall.push_back(b.wallSeconds);
      theirsCpu.push_back(b.cpuSeconds);
    }
    if (!result.ok) {
      std::printf("%s: could not be opened\n", path.c_str());
      continue;
    }
    double ow = median(oursWall), oc = median(oursCpu), tw = median(theirsWall), tc = median(theirsCpu);
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Ratios are FFmpeg's time over ours, so 30 ms against 10 ms prints 3.00, and above 1 means
    // ours was faster. The floor of 1e-6 keeps a CPU median of zero from dividing by zero.
    std::printf("%-12s %9llu %10.1f %10.1f %10.1f %10.1f %8.2f %8.2f %10.2f\n", name.c_str(),
                static_cast<unsigned long long>(result.packets), ow * 1e3, tw * 1e3, oc * 1e3, tc * 1e3, tw / ow,
                tc / std::max(oc, 1e-6), result.packets ? double(result.tableBytes) / result.packets : 0.0);
  }
  return 0;
}

// Decodes files to 16-bit PCM through the native services alone and prints
// the median wall time of several runs, per file and path:
//   services   audio file services (about 32 KiB of packets per read) feeding the converter
//   converter  the converter alone, on packets demuxed into memory beforehand
// After the timed runs, one more run of each path counts its heap allocations.
// usage: decode_bench RUNS FILE...
// Output lines: "<path> <file> <median wall seconds> <frames> <median CPU seconds>"
// and "allocations <path> <file> <packets> <by FFmpeg's libraries> <by others>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "allocation_counter.h"
#include "platform/audiotoolbox/audio_converter.h"
#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/converter/demuxed_file.h"
#include "platform/foundation/core_foundation/cf_string.h"
#include "platform/foundation/core_foundation/cf_url.h"

namespace {

constexpr UInt32 kReadBytes = 32768;
// Room per fill: 8192 frames of 16-bit stereo at 4 bytes each.
constexpr UInt32 kOutputBytes = 32768;

// Describes packed, interleaved signed 16-bit PCM with the source's channel count. One packet is
// one frame, so stereo gives 4 bytes for both sizes.
AudioStreamBasicDescription s16Target(const AudioStreamBasicDescription& source) {
  AudioStreamBasicDescription t{};
  t.mSampleRate = 0;  // the source's rate
  t.mFormatID = kAudioFormatLinearPCM;
  t.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  t.mChannelsPerFrame = source.mChannelsPerFrame;
  t.mBitsPerChannel = 16;
  t.mBytesPerFrame = t.mBytesPerPacket = 2 * source.mChannelsPerFrame;
  t.mFramesPerPacket = 1;
  return t;
}

// Pulls everything from a converter into one reused buffer; returns frames.
long drain(AudioConverterRef converter, AudioConverterComplexInputDataProc proc, void* user,
           const AudioStreamBasicDescription& target) {
  // Static, so the buffer is allocated once, on the first drain, and later runs reuse it without
  // adding to their time or allocation counts.
  static std::vector<uint8_t> out(kOutputBytes);
  long frames = 0;
  for (;;) {
    // Rebuilt on each pass because the converter overwrites the byte size with what it produced.
    AudioBufferList list{1, {{target.mChannelsPerFrame, kOutputBytes, out.data()}}};
    // Goes in as the capacity in frames and comes back as the frames written. The target has one
    // frame per packet, so packets and frames are the same number here.
    UInt32 n = kOutputBytes / target.mBytesPerFrame;
    // An error and the end of input both finish the loop, and the frames gathered so far are
    // returned.
    if (AudioConverterFillComplexBuffer(converter, proc, user, &n, &list, nullptr) != noErr || n == 0) return frames;
    frames += n;
  }
}

// State that fileProc carries from one call to the next. The converter reads from these buffers
// after the callback has returned, so they must stay in place until the next call.
struct FileFeed {
  AudioFileID file = nullptr;
  SInt64 next = 0;
  std::vector<uint8_t> bytes;
  std::vector<AudioStreamPacketDescription> descriptions;
};

// Hands the converter one read's worth of packets, whatever number it asked for. At the end of the
// file the read yields zero packets, and zero with noErr tells the converter that the input is
// over.
OSStatus fileProc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                  AudioStreamPacketDescription** outDescriptions, void* user) {
  auto& feed = *static_cast<FileFeed*>(user);
  UInt32 bytes = kReadBytes;
  UInt32 packets = static_cast<UInt32>(feed.descriptions.size());
  const OSStatus status = AudioFileReadPacketData(feed.file, false, &bytes, feed.descriptions.data(), feed.next,
                                                  &packets, feed.bytes.data());
  if (status != noErr) return status;
  // The next read starts at the packet after the last one delivered.
  feed.next += packets;
  *ioPackets = packets;
  ioData->mBuffers[0].mData = feed.bytes.data();
  ioData->mBuffers[0].mDataByteSize = bytes;
  if (outDescriptions != nullptr) *outDescriptions = feed.descriptions.data();
  return noErr;
}

// Does the complete job on each call: open, set up, decode, close. Returns the frame count, or -1
// if the file cannot be opened or no converter can be made; packetsRead is written only once a
// converter has run.
long decodeThroughServices(const std::string& path, SInt64* packetsRead = nullptr) {
  // A file URL needs an absolute path, so a relative argument is resolved against the working
  // directory.
  const std::string url = "file://" + std::filesystem::absolute(path).string();
  std::vector<UniChar> units(url.begin(), url.end());
  CFStringRef text =
      CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), static_cast<CFIndex>(units.size()));
  CFURLRef ref = CFURLCreateWithString(kCFAllocatorDefault, text, nullptr);
  CFRelease(text);
  FileFeed feed;
  const OSStatus opened = AudioFileOpenURL(ref, kAudioFileReadPermission, 0, &feed.file);
  CFRelease(ref);
  if (opened != noErr) return -1;
  AudioStreamBasicDescription source{};
  UInt32 size = sizeof source;
  AudioFileGetProperty(feed.file, kAudioFilePropertyDataFormat, &size, &source);
  UInt32 maxPacket = 0;
  size = sizeof maxPacket;
  AudioFileGetProperty(feed.file, kAudioFilePropertyPacketSizeUpperBound, &size, &maxPacket);
  feed.bytes.resize(std::max(kReadBytes, maxPacket));
  // Sizes the table for small packets: the bound is capped at 16, so a large one still leaves
  // 32768 / 16 = 2048 entries. A bound of 4 gives 8192, and the inner floor of 1 avoids dividing
  // by zero when the bound is 0.
  feed.descriptions.resize(std::max<UInt32>(1, kReadBytes / std::max<UInt32>(1, std::min<UInt32>(maxPacket, 16))));
  const AudioStreamBasicDescription target = s16Target(source);
  AudioConverterRef converter = nullptr;
  long frames = -1;
  if (AudioConverterNew(&source, &target, &converter) == noErr) {
    UInt32 cookieSize = 0;
    // The cookie carries the codec's set-up data and is optional. It has to reach the converter
    // before drain asks for the first packets.
    if (AudioFileGetPropertyInfo(feed.file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr) == noErr &&
        cookieSize > 0) {
      std::vector<uint8_t> cookie(cookieSize);
      AudioFileGetProperty(feed.file, kAudioFilePropertyMagicCookieData, &cookieSize, cookie.data());
      AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie, cookieSize, cookie.data());
    }
    frames = drain(converter, fileProc, &feed, target);
    AudioConverterDispose(converter);
    // Reading began at packet 0, so the next index equals the number of packets delivered.
    if (packetsRead != nullptr) *packetsRead = feed.next;
  }
  AudioFileClose(feed.file);
  return frames;
}

// The stream is borrowed and must outlive the feed; batch and descriptions belong to the feed and
// are refilled by each memoryProc call.
struct MemoryFeed {
  const audiotoolbox::converter::testing::Demuxed* stream = nullptr;
  size_t next = 0;
  std::vector<uint8_t> batch;
  std::vector<AudioStreamPacketDescription> descriptions;
};

// Copies packets into one contiguous batch, so the converter gets input in the same shape as from
// fileProc. Once the packets run out the batch is empty, and the zero count marks the end.
OSStatus memoryProc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                    AudioStreamPacketDescription** outDescriptions, void* user) {
  auto& feed = *static_cast<MemoryFeed*>(user);
  // Clearing keeps the capacity, so later batches can reuse the memory.
  feed.batch.clear();
  feed.descriptions.clear();
  // The size is tested before a packet is added, so the last one may pass the limit: two packets
  // of 20000 bytes make a batch of 40000.
  while (feed.next < feed.stream->packets.size() && feed.batch.size() < kReadBytes) {
    const auto& p = feed.stream->packets[feed.next++];
    // The offset is taken before the bytes are appended; in that example the second packet starts
    // at 20000.
    feed.descriptions.push_back({static_cast<SInt64>(feed.batch.size()), 0, static_cast<UInt32>(p.size())});
    feed.batch.insert(feed.batch.end(), p.begin(), p.end());
  }
  *ioPackets = static_cast<UInt32>(feed.descriptions.size());
  // The pointer is taken only after the loop, because appending may move the batch to new memory.
  ioData->mBuffers[0].mData = feed.batch.data();
  ioData->mBuffers[0].mDataByteSize = static_cast<UInt32>(feed.batch.size());
  if (outDescriptions != nullptr) *outDescriptions = feed.descriptions.data();
  return noErr;
}

// Makes a new converter and a new feed on each call, so every run starts at the first packet with
// no decoder state left over. Returns -1 if the converter cannot be made.
long decodeFromMemory(const audiotoolbox::converter::testing::Demuxed& stream) {
  const AudioStreamBasicDescription target = s16Target(stream.format);
  AudioConverterRef converter = nullptr;
  if (AudioConverterNew(&stream.format, &target, &converter) != noErr) return -1;
  if (!stream.cookie.empty()) {
    AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie,
                              static_cast<UInt32>(stream.cookie.size()), stream.cookie.data());
  }
  MemoryFeed feed;
  feed.stream = &stream;
  const long frames = drain(converter, memoryProc, &feed, target);
  AudioConverterDispose(converter);
  return frames;
}

// Covers all threads of the process, so it can exceed the wall time when work runs in parallel.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Needs at least one value, which main ensures by raising runs to 1 or more. With four values it
// returns the third smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times each call of run separately and prints medians, while the frame count comes from the last
// run. A decode that failed shows as -1 frames.
template <typename Run>
void measure(const char* path, const std::string& file, int runs, Run run) {
  std::vector<double> seconds, cpu;
  long frames = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    frames = run();
    cpu.push_back(cpuSeconds() - cpuStart);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%s %s %.4f %ld %.4f\n", path, file.c_str(), median(seconds), frames, median(cpu));
  std::fflush(stdout);
}

// `run` decodes the file once and returns the packets it decoded.
template <typename Run>
void countAllocations(const char* path, const std::string& file, Run run) {
  // Prints no line at all here, so that zeros are not mistaken for a real count.
  if (!bench::AllocationCounter::available()) return;
  bench::AllocationCounter::start();
  const size_t packets = run();
  // Counting stops before the printing below, which may allocate too.
  const bench::AllocationCounter::Counts counts = bench::AllocationCounter::stop();
  std::printf("allocations %s %s %zu %llu %llu\n", path, file.c_str(), packets,
              static_cast<unsigned long long>(counts.byFfmpeg), static_cast<unsigned long long>(counts.byOthers));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is not a number, which becomes one run.
  const int runs = std::max(1, std::atoi(argv[1]));
  for (int i = 2; i < argc; ++i) {
    const std::string file = argv[i];
    measure("services", file, runs, [&] { return decodeThroughServices(file); });
    countAllocations("services", file, [&] {
      // Stays 0 if the decode fails before any packet is read.
      SInt64 packets = 0;
      decodeThroughServices(file, &packets);
      return static_cast<size_t>(packets);
    });
    // Demuxing happens once, outside the timed and counted calls, so the converter lines contain
    // no file reading. If it fails, the file has only its services lines.
    const auto stream = audiotoolbox::converter::testing::demuxFile(file);
    if (!stream) continue;
    measure("converter", file, runs, [&] { return decodeFromMemory(*stream); });
    countAllocations("converter", file, [&] {
      decodeFromMemory(*stream);
      return stream->packets.size();
    });
  }
  return 0;
}

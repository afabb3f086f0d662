// How long the player takes to count the duration of an MP3 that does not
// state it (no Xing, Info or VBRI header), beside its peer, FFmpeg's demuxer
// reading every packet of the file (what `ffprobe -count_packets` does).
// Medians of 15 runs each, in one process, on a file in the page cache.
// usage: mp3_duration FILE.mp3
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/foundation/core_foundation/cf_url.h"
#include "platform/mediaplayer/av_foundation/internal/counted_duration.h"

namespace {

constexpr int kRuns = 15;

// Seconds of audio in the file by FFmpeg's count of its packets; -1 on failure.
double ffmpegCountedSeconds(const char* path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return -1;
  double seconds = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
    const AVRational base = format->streams[0]->time_base;
    int64_t total = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
      total += packet->duration;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    seconds = static_cast<double>(total) * base.num / base.den;
  }
  avformat_close_input(&format);
  return seconds;
}

template <typename Run>
double medianMilliseconds(Run run) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto started = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mp3_duration FILE.mp3\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);  // its note that it estimates: it counts all the same
  const std::string uri = layer::foundation::fileURLText(argv[1]);
  std::optional<int64_t> ours;
  double peer = -1;
  const double oursMs = medianMilliseconds([&] { ours = layer::mediaplayer::internal::countedDurationNs(uri); });
  const double peerMs = medianMilliseconds([&] { peer = ffmpegCountedSeconds(argv[1]); });
  if (!ours || peer < 0) {
    std::fprintf(stderr, "mp3_duration: %s has no counted duration\n", argv[1]);
    return 1;
  }
  std::printf("counted duration: player %.3f s, FFmpeg %.3f s\n", static_cast<double>(*ours) / 1e9, peer);
  std::printf("count (median of %d): player %.2f ms, FFmpeg %.2f ms, ratio %.2f\n", kRuns, oursMs, peerMs,
              oursMs / peerMs);
  return 0;
}

// The peer: GStreamer's playbin driven directly, with the same sink and
// flags, and no polling: open is "set to paused and wait for the preroll".
// usage: playbin_peer MEDIA_DIR
#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kOpens = 20;

// Setting the state to paused can return before the pipeline is ready, so the wait, 10 s at the
// longest, is what puts the preroll inside the caller's timing. The caller owns the element and
// ends it with close().
GstElement* openPrerolled(const std::string& uri) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  g_object_set(playbin, "uri", uri.c_str(), "flags", (1u << 1) | (1u << 4), "audio-sink",
               gst_element_factory_make("fakeaudiosink", nullptr), "video-sink",
               gst_element_factory_make("fakesink", nullptr), nullptr);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
  return playbin;
}

void close(GstElement* playbin) {
  // An element must reach the NULL state before its last reference is dropped.
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
}

std::string uriOf(const char* dir, const char* name) {
  gchar* uri = gst_filename_to_uri((std::string(dir) + "/" + name).c_str(), nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// User plus system time of the whole process, so work on GStreamer's own threads counts: 1 s and
// 500000 us of user time with 250000 us of system time give 1.75.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MEDIA_DIR\n", argv[0]);
    return 2;
  }
  gst_init(nullptr, nullptr);
  for (const char* name : {"tone.mp3", "tone.m4a", "tone.flac", "tone.wav"}) {
    const std::string uri = uriOf(argv[1], name);
    // One untimed open first, so that one-time costs such as loading plugins stay out of the
    // samples.
    close(openPrerolled(uri));
    std::vector<double> ms;
    for (int i = 0; i < kOpens; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      GstElement* playbin = openPrerolled(uri);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      close(playbin);
    }
    std::sort(ms.begin(), ms.end());
    // With 20 sorted samples the median is the mean of indices 9 and 10.
    std::printf("open %s: median %.1f ms\n", name, (ms[kOpens / 2 - 1] + ms[kOpens / 2]) / 2);
  }
  GstElement* playbin = openPrerolled(uriOf(argv[1], "long.mp3"));
  // Read after the preroll, so that opening is not charged to playback; 0.05 s of CPU over 10 s
  // prints 0.50%.
  const double cpu0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("play 10 s of MP3: %.2f%% of one core\n", 100.0 * (cpuSeconds() - cpu0) / wall);
  close(playbin);
  return 0;
}

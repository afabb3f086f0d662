// A prerolled playbin with the player's audio output (autoaudiosink, or the
// bin LAYER_AUDIO_SINK describes), started on request: the
// peer of the player's start-to-sound time with the pipeline's own start-up
// out of the way. Prints "ready" once prerolled, goes to playing on each
// "play" read from standard input, back to paused and to the start on
// "rewind", and ends on end of input.
// usage: prerolled_playbin URI
#include <gst/gst.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: prerolled_playbin URI\n";
    return 2;
  }
  gst_init(&argc, &argv);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  // The layer's flags: audio only, software volume.
  g_object_set(playbin, "uri", argv[1], "flags", (1u << 1) | (1u << 4), "video-sink",
               gst_element_factory_make("fakesink", nullptr), nullptr);
  const char* sink = std::getenv("LAYER_AUDIO_SINK");
  if (sink && *sink) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(sink, TRUE, &error);
    if (bin == nullptr || error) {
      std::cerr << "prerolled_playbin: no audio output \"" << sink << "\": " << (error ? error->message : "") << "\n";
      return 1;
    }
    g_object_set(playbin, "audio-sink", bin, nullptr);
  }
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  if (gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
    std::cerr << "prerolled_playbin: the pipeline did not preroll\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "play") {
      gst_element_set_state(playbin, GST_STATE_PLAYING);
    } else if (line == "rewind") {
      gst_element_set_state(playbin, GST_STATE_PAUSED);
      gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
      gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
    }
    std::cout << "done" << std::endl;
  }
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return 0;
}

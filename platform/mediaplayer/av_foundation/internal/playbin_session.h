// One GStreamer playbin playing the audio of one URI: what the player, its
// item and its asset share. It prerolls (goes to paused) as soon as it is
// made; GStreamer's bus messages are handled where they are posted (a sync
// handler), so the load state, the error and the pending seek change by
// themselves while callers poll them.
//
//   std::optional<NSError> failure;
//   auto session = PlaybinSession::start("file:///music/a.mp3", &failure);
//   while (session->loadState() == PlaybinSession::LoadState::Loading) wait();
//   session->play();
//
// Thread-safe. Times are in nanoseconds.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/mediaplayer/av_foundation/internal/task_thread.h"
#include "platform/mediaplayer/av_foundation/ns_error.h"

namespace layer::mediaplayer::internal {

// The environment variable that names the audio output: a GStreamer bin
// description such as "pulsesink" or "fakeaudiosink sync=true".
inline constexpr const char* kAudioSinkVariable = "LAYER_AUDIO_SINK";
inline constexpr const char* kDefaultAudioSink = "autoaudiosink";

class PlaybinSession {
 public:
  enum class LoadState { Loading, Ready, Failed };

  // A session that is prerolling, or null with `failure` set when the
  // pipeline cannot be made (GStreamer missing, a bad audio sink setting).
  static std::unique_ptr<PlaybinSession> start(const std::string& uri, std::optional<NSError>* failure);
  PlaybinSession(const PlaybinSession&) = delete;
  PlaybinSession& operator=(const PlaybinSession&) = delete;
  // Stops the pipeline and every thread it started.
  ~PlaybinSession();

  LoadState loadState() const { return loadState_.load(std::memory_order_acquire); }
  // Blocks while the state is Loading, for at most `limit`; the state then.
  LoadState waitWhileLoading(std::chrono::milliseconds limit) const;
  // The first error GStreamer reported, if any.
  std::optional<NSError> error() const;

  void play();
  void pause();
  // True from play() until pause(), an error, or the end of the stream when
  // pauseAtEnd is set.
  bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
  void setPauseAtEnd(bool pause) { pauseAtEnd_.store(pause, std::memory_order_release); }

  // A flushing seek to the position, clamped to [0, duration()] when the
  // duration is known; returns at once. Until it completes position() reports
  // the target. A seek the source refuses (an HTTP server without byte
  // ranges) does not end the session: the media restarts from the beginning
  // and later seeks are ignored.
  void seek(int64_t positionNs);
  // Within [0, duration()] when the duration is known.
  int64_t position() const;
  // None while it is not known (still loading, a live source). A local file
  // whose container does not state it has the count of its frames from the
  // start, not GStreamer's estimate.
  std::optional<int64_t> duration() const;

  double volume() const;
  void setVolume(double volume);
  bool muted() const;
  void setMuted(bool muted);

  // The playbin, for tests that post messages on its bus themselves.
  GstElement* pipelineForTesting() const { return playbin_; }

 private:
  PlaybinSession(GstElement* playbin, std::string uri);
  static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer session);
  void handleMessage(GstMessage* message);
  void fail(NSError error);
  // Wakes waitWhileLoading once the load state has left Loading.
  void announceLoadSettled();
  void pauseAtEndOfStream(uint64_t seekGeneration);
  // Starts a seek generation: what the pipeline says from before it is void.
  void beginSeekGeneration();
  // The generation an end of stream with this seqnum ends, or none when it
  // comes from before the last seek.
  std::optional<uint64_t> generationEndedBy(guint32 endOfStreamSeqnum) const;
  // Sends one flushing seek; false when the pipeline refuses it.
  bool sendSeek(int64_t positionNs);
  // With stateChangeMutex_ held.
  void seekLocked(int64_t positionNs);
  // Runs the deferred seek on the task thread, once the preroll has ended.
  void postDeferredSeek();
  // After the source refused a seek: plays (or stays paused) from the start.
  void restartAfterRefusedSeek();
  void startFreshStream();

  GstElement* playbin_;  // owned
  const std::string uri_;
  TaskThread tasks_;
  // Serialises the state changes asked for by callers and by the end of stream.
  std::mutex stateChangeMutex_;
  std::atomic<LoadState> loadState_{LoadState::Loading};
  mutable std::mutex loadSettledMutex_;
  mutable std::condition_variable loadSettled_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> pauseAtEnd_{true};
  // Whether the pipeline has played since it prerolled; guarded by
  // stateChangeMutex_.
  bool playedSincePreroll_ = false;
  mutable std::atomic<int64_t> knownDurationNs_{-1};
  // Our own count for media whose container does not state the duration,
  // made once, on the first look at the duration.
  mutable std::once_flag countedDurationOnce_;
  mutable std::optional<int64_t> countedDurationNs_;
  // Set once the source has refused a seek; guarded by stateChangeMutex_.
  bool seeksRefused_ = false;
  // From the refusal until the restart has stopped the stream: the errors of
  // the stream that the refusal stopped are its echo, not failures.
  std::atomic<bool> restarting_{false};
  // While the first start stops the stream to make it anew: its errors are
  // the stop's echo too.
  std::atomic<bool> remakingStream_{false};
  // When the media became ready (steady clock, nanoseconds).
  std::atomic<int64_t> readyAtNs_{0};
  static constexpr int64_t kNoSeek = -1;
  mutable std::atomic<int64_t> pendingSeekNs_{kNoSeek};
  // From ready to the end of the preroll that follows (the first one, or one
  // after the first start or a refused seek went back to ready): the
  // pipeline's streams are being made, and a seek waits for them.
  std::atomic<bool> streamsBeingMade_{true};
  // A seek asked for while the pipeline could not take it yet (prerolling).
  std::atomic<int64_t> deferredSeekNs_{kNoSeek};
  // Counts seeks, so that an end of stream overtaken by a seek is ignored.
  std::atomic<uint64_t> seekGeneration_{0};
  // Changes together with seekGeneration_: the seqnum of the last seek. The
  // elements give the messages that follow a seek (its end of stream) the
  // seek's seqnum, and seqnums only grow: an end of stream with an older one
  // was on its way before the seek, however late its message is handled.
  mutable std::mutex seekSeqnumMutex_;
  guint32 seekSeqnum_ = GST_SEQNUM_INVALID;  // guarded by seekSeqnumMutex_
  // The generation of the last seek whose call has returned.
  std::atomic<uint64_t> seeksIssued_{0};
  mutable std::atomic<int64_t> lastPositionNs_{0};
  mutable std::mutex errorMutex_;
  std::optional<NSError> error_;
};

// What a GStreamer error becomes for the player's clients (exposed for tests).
NSError errorFromGStreamer(const GError* error, const char* debug);

}  // namespace layer::mediaplayer::internal

#include "platform/mediaplayer/av_foundation/internal/playbin_session.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/mediaplayer/av_foundation/gstreamer_runtime.h"
#include "platform/mediaplayer/av_foundation/internal/counted_duration.h"

namespace layer::mediaplayer::internal {

namespace {

// playbin's GstPlayFlags: decode audio only (no window for media with video,
// no subtitles) and apply the volume in software, so that volume and mute
// work with every sink.
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

// playbin's "volume" property accepts [0, 10]; GStreamer drops other values
// with a warning on standard error.
constexpr double kMaximumVolume = 10.0;

// How long the first start waits for the pipeline to preroll again, and then
// for the preroll of its seek back (a preroll of a local file takes about
// 13 ms).
constexpr GstClockTime kFreshPrerollTimeoutNs = 2 * GST_SECOND;

// From how long after the preroll the first start makes the sound server's
// stream anew: before that, the start's delay is at most this.
constexpr int64_t kStaleStreamAfterNs = 100 * 1000 * 1000;

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ScopedGError = std::unique_ptr<GError, GErrorDeleter>;

std::optional<NSError> makeError(NSInteger code, std::string reason) {
  NSError error;
  error.domain = AVFoundationErrorDomain;
  error.code = code;
  error.localizedDescription = "The operation could not be completed";
  error.localizedFailureReason = std::move(reason);
  return error;
}

NSInteger codeFor(const GError* error) {
  if (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_FOUND) return fnfErr;
  if (error->domain == GST_STREAM_ERROR) {
    switch (error->code) {
      case GST_STREAM_ERROR_DECODE:
        return AVErrorDecodeFailed;
      case GST_STREAM_ERROR_TYPE_NOT_FOUND:
      case GST_STREAM_ERROR_WRONG_TYPE:
      case GST_STREAM_ERROR_CODEC_NOT_FOUND:
      case GST_STREAM_ERROR_DEMUX:
      case GST_STREAM_ERROR_FORMAT:
        return AVErrorFileFormatNotRecognized;
      default:
        break;
    }
  }
  if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) {
    return AVErrorFileFormatNotRecognized;
  }
  return AVErrorUnknown;
}

GstElement* makeAudioSink(std::optional<NSError>* failure) {
  const char* setting = std::getenv(kAudioSinkVariable);
  const char* description = setting && *setting ? setting : kDefaultAudioSink;
  GError* rawError = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &rawError);
  ScopedGError error(rawError);
  if (sink == nullptr || error) {
    if (sink) gst_object_unref(sink);
    *failure = makeError(AVErrorUnknown, std::string("The audio output \"") + description +
                                             "\" cannot be made: " + (error ? error->message : "no such element"));
    return nullptr;
  }
  return sink;
}

}  // namespace

NSError errorFromGStreamer(const GError* error, const char* debug) {
  NSError result;
  result.domain = AVFoundationErrorDomain;
  result.code = codeFor(error);
  result.localizedDescription = "The operation could not be completed";
  std::string reason = error->message ? error->message : "";
  // GStreamer's debug text is "location: element path:\ndetail"; the detail
  // (such as the path of a missing file) is worth showing.
  if (debug) {
    const char* detail = std::strchr(debug, '\n');
    if (detail && detail[1] != '\0') reason += std::string(" (") + (detail + 1) + ")";
  }
  result.localizedFailureReason = std::move(reason);
  return result;
}

std::unique_ptr<PlaybinSession> PlaybinSession::start(const std::string& uri, std::optional<NSError>* failure) {
  std::string why;
  if (!initialiseGStreamer(&why)) {
    *failure = makeError(AVErrorUnknown, why);
    return nullptr;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) {
    *failure = makeError(AVErrorUnknown, "GStreamer's playbin element is not installed.");
    return nullptr;
  }
  gst_object_ref_sink(playbin);
  GstElement* sink = makeAudioSink(failure);
  if (sink == nullptr) {
    gst_object_unref(playbin);
    return nullptr;
  }
  // A video sink of our choosing keeps playbin from probing the system's video
  // outputs for media with video: some of them install signal handlers of
  // their own, which the host process must keep.
  GstElement* videoSink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(playbin, "uri", uri.c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "audio-sink", sink,
               "video-sink", videoSink, nullptr);

  std::unique_ptr<PlaybinSession> session(new PlaybinSession(playbin, uri));
  // A failure to start is also posted on the bus as an error, which sets the
  // state; the return value adds nothing.
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  return session;
}

PlaybinSession::PlaybinSession(GstElement* playbin, std::string uri) : playbin_(playbin), uri_(std::move(uri)) {
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, &PlaybinSession::onBusMessage, this, nullptr);
  gst_object_unref(bus);
}

PlaybinSession::~PlaybinSession() {
  // First the thread, so no pause runs after the pipeline is stopped; then the
  // pipeline, which joins its streaming threads; then nobody posts any more.
  tasks_.stop();
  gst_element_set_state(playbin_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(playbin_);
}

std::optional<NSError> PlaybinSession::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

GstBusSyncReply PlaybinSession::onBusMessage(GstBus*, GstMessage* message, gpointer session) {
  static_cast<PlaybinSession*>(session)->handleMessage(message);
  // Nobody reads the bus: every message is handled here, and a dropped
  // message is the handler's to free (it holds a reference on its source).
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void PlaybinSession::handleMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
      if (GST_MESSAGE_SRC(message) != GST_OBJECT(playbin_)) break;
      {
        // The first preroll makes the media ready. A later one ends the last
        // seek once that seek's call has returned: its flush cut short the
        // prerolls of the seeks before it.
        LoadState expected = LoadState::Loading;
        if (loadState_.compare_exchange_strong(expected, LoadState::Ready, std::memory_order_acq_rel)) {
          readyAtNs_.store(steadyNowNs(), std::memory_order_release);
          announceLoadSettled();
        }
        streamsBeingMade_.store(false, std::memory_order_release);
        if (deferredSeekNs_.load(std::memory_order_acquire) != kNoSeek) {
          postDeferredSeek();
        } else if (seeksIssued_.load(std::memory_order_acquire) == seekGeneration_.load(std::memory_order_acquire)) {
          pendingSeekNs_.store(kNoSeek, std::memory_order_release);
        }
      }
      break;
    case GST_MESSAGE_STATE_CHANGED:
      // A preroll folded into a state change to playing ends without an
      // announcement of its own; this is the end of the change.
      if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_)) {
        GstState now = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, nullptr, &now, &pending);
        if (now >= GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING) {
          streamsBeingMade_.store(false, std::memory_order_release);
          if (deferredSeekNs_.load(std::memory_order_acquire) != kNoSeek) postDeferredSeek();
        }
      }
      break;
    case GST_MESSAGE_ERROR: {
      GError* rawError = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &rawError, &debug);
      ScopedGError error(rawError);
      if (loadState() == LoadState::Ready && error->domain == GST_RESOURCE_ERROR &&
          error->code == GST_RESOURCE_ERROR_SEEK) {
        // The source cannot go where a seek asked (an HTTP server without
        // byte ranges): the media is still there from the beginning.
        if (!restarting_.exchange(true, std::memory_order_acq_rel)) {
          tasks_.post([this] { restartAfterRefusedSeek(); });
        }
      } else if (!restarting_.load(std::memory_order_acquire) && !remakingStream_.load(std::memory_order_acquire)) {
        fail(errorFromGStreamer(error.get(), debug));  // not the echo of a stream stopped on purpose
      }
      g_free(debug);
      break;
    }
    case GST_MESSAGE_EOS: {
      const std::optional<uint64_t> generation = generationEndedBy(gst_message_get_seqnum(message));
      if (!generation) break;  // the end of where the player stood before a seek
      pendingSeekNs_.store(kNoSeek, std::memory_order_release);  // at the end, no seek is running
      if (pauseAtEnd_.load(std::memory_order_acquire)) {
        tasks_.post([this, generation = *generation] { pauseAtEndOfStream(generation); });
      }
      break;
    }
    default:
      break;
  }
}

void PlaybinSession::fail(NSError error) {
  {
    std::lock_guard lock(errorMutex_);
    if (error_) return;  // the first error is the cause, later ones its echo
    error_ = std::move(error);
  }
  playing_.store(false, std::memory_order_release);
  pendingSeekNs_.store(kNoSeek, std::memory_order_release);
  loadState_.store(LoadState::Failed, std::memory_order_release);
  announceLoadSettled();
}

void PlaybinSession::announceLoadSettled() {
  // Taking the mutex orders this wake-up after a waiter's test of the state:
  // a waiter that saw Loading is already waiting, and is woken.
  { std::lock_guard lock(loadSettledMutex_); }
  loadSettled_.notify_all();
}

PlaybinSession::LoadState PlaybinSession::waitWhileLoading(std::chrono::milliseconds limit) const {
  std::unique_lock lock(loadSettledMutex_);
  loadSettled_.wait_for(lock, limit, [this] { return loadState() != LoadState::Loading; });
  return loadState();
}

void PlaybinSession::beginSeekGeneration() {
  std::lock_guard lock(seekSeqnumMutex_);
  // A seqnum newer than every message posted so far, for a seek that is not
  // sent yet (deferred) or a restart that sends none.
  seekSeqnum_ = gst_util_seqnum_next();
  seekGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<uint64_t> PlaybinSession::generationEndedBy(guint32 endOfStreamSeqnum) const {
  std::lock_guard lock(seekSeqnumMutex_);
  if (seekSeqnum_ != GST_SEQNUM_INVALID && gst_util_seqnum_compare(endOfStreamSeqnum, seekSeqnum_) < 0) {
    return std::nullopt;
  }
  return seekGeneration_.load(std::memory_order_acquire);
}

bool PlaybinSession::sendSeek(int64_t positionNs) {
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  GstEvent* event = gst_event_new_seek(1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, positionNs,
                                       GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  {
    // Known before the seek is sent, so that its own end of stream is never
    // taken for an older one.
    std::lock_guard lock(seekSeqnumMutex_);
    seekSeqnum_ = gst_event_get_seqnum(event);
  }
  return gst_element_send_event(playbin_, event);
}

void PlaybinSession::pauseAtEndOfStream(uint64_t generation) {
  std::lock_guard lock(stateChangeMutex_);
  if (generation != seekGeneration_.load(std::memory_order_acquire)) return;  // a seek came after the end
  playing_.store(false, std::memory_order_release);
  gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

void PlaybinSession::play() {
  std::lock_guard lock(stateChangeMutex_);
  if (loadState() == LoadState::Failed) return;
  playing_.store(true, std::memory_order_release);
  if (!playedSincePreroll_) {
    playedSincePreroll_ = true;
    // A stream just made has barely drifted, and one still being made (a
    // start before the media is ready) is fresh when the preroll ends:
    // remaking it would only make it twice.
    const int64_t readyAt = readyAtNs_.load(std::memory_order_acquire);
    if (readyAt != 0 && steadyNowNs() - readyAt >= kStaleStreamAfterNs) startFreshStream();
  }
  gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

void PlaybinSession::startFreshStream() {
  // A sound server's sink (pulsesink) makes its stream at the preroll and,
  // when it first plays, places the first samples by the time since then: a
  // player opened and started ten seconds later would be silent for ten
  // seconds. So the first start makes the stream anew (back to ready, which
  // ends it, and a fresh preroll) and seeks back to where the player stood.
  // Only for media that can seek back: a live or one-way stream would have
  // to be fetched again.
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
  gboolean seekable = FALSE;
  if (gst_element_query(playbin_, query)) gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(query);
  if (!seekable) return;
  const int64_t target = position();
  // A stream stopped in the middle of a seek's preroll may report a flow
  // error as it goes (wavparse does); the change to ready has joined its
  // threads when it returns, so what they post meanwhile is the stop's echo.
  remakingStream_.store(true, std::memory_order_release);
  gst_element_set_state(playbin_, GST_STATE_READY);
  remakingStream_.store(false, std::memory_order_release);
  streamsBeingMade_.store(true, std::memory_order_release);  // the old stream has posted its last
  gst_element_set_state(playbin_, GST_STATE_PAUSED);
  // Seeks need the preroll; it takes about as long as the first one did.
  const bool prerolled =
      gst_element_get_state(playbin_, nullptr, nullptr, kFreshPrerollTimeoutNs) != GST_STATE_CHANGE_ASYNC;
  if (target <= 0) return;
  seekLocked(target);
  // Playing starts once the seek's own preroll is over, so that it starts
  // from the position sought.
  if (prerolled) gst_element_get_state(playbin_, nullptr, nullptr, kFreshPrerollTimeoutNs);
}

void PlaybinSession::pause() {
  std::lock_guard lock(stateChangeMutex_);
  playing_.store(false, std::memory_order_release);
  if (loadState() == LoadState::Failed) return;
  gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

void PlaybinSession::seek(int64_t positionNs) {
  const std::optional<int64_t> end = duration();
  if (end && positionNs > *end) positionNs = *end;
  if (positionNs < 0) positionNs = 0;
  std::lock_guard lock(stateChangeMutex_);
  if (loadState() == LoadState::Failed || seeksRefused_) return;
  seekLocked(positionNs);
}

void PlaybinSession::restartAfterRefusedSeek() {
  std::lock_guard lock(stateChangeMutex_);
  if (loadState() == LoadState::Failed) return;
  seeksRefused_ = true;
  deferredSeekNs_.store(kNoSeek, std::memory_order_release);
  beginSeekGeneration();  // an end of stream from before is void
  pendingSeekNs_.store(kNoSeek, std::memory_order_release);
  lastPositionNs_.store(0, std::memory_order_relaxed);
  // Back to ready closes the connection and stops the streaming threads, so
  // nothing more echoes the refusal; the preroll fetches the media anew.
  gst_element_set_state(playbin_, GST_STATE_READY);
  streamsBeingMade_.store(true, std::memory_order_release);  // the old stream has posted its last
  restarting_.store(false, std::memory_order_release);
  gst_element_set_state(playbin_, isPlaying() ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  seeksIssued_.store(seekGeneration_.load(std::memory_order_acquire), std::memory_order_release);
}

void PlaybinSession::seekLocked(int64_t positionNs) {
  beginSeekGeneration();
  pendingSeekNs_.store(positionNs, std::memory_order_release);
  lastPositionNs_.store(positionNs, std::memory_order_relaxed);
  // While the streams are being made (the first preroll, or the first start
  // remaking them on a slow machine), a seek may reach a source whose stream
  // is not linked up yet and be lost: it is not sent before the preroll is over.
  const bool streamsBeingMade = streamsBeingMade_.load(std::memory_order_acquire);
  if (!streamsBeingMade && sendSeek(positionNs)) {
    deferredSeekNs_.store(kNoSeek, std::memory_order_release);  // this one goes after any deferred
  } else if (streamsBeingMade || gst_element_get_state(playbin_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC) {
    // A pipeline still prerolling has no streams to seek yet: the seek waits
    // for the end of the preroll, and the position reports its target
    // meanwhile.
    deferredSeekNs_.store(positionNs, std::memory_order_release);
    // The preroll may have ended before the seek was kept: then nobody else runs it.
    if (gst_element_get_state(playbin_, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC) postDeferredSeek();
  } else if (sendSeek(positionNs)) {
    // Refused by a preroll that ended before the look at the state: not lost.
    deferredSeekNs_.store(kNoSeek, std::memory_order_release);
  } else {
    pendingSeekNs_.store(kNoSeek, std::memory_order_release);
  }
  seeksIssued_.store(seekGeneration_.load(std::memory_order_acquire), std::memory_order_release);
}

void PlaybinSession::postDeferredSeek() {
  tasks_.post([this] {
    std::lock_guard lock(stateChangeMutex_);
    const int64_t target = deferredSeekNs_.exchange(kNoSeek, std::memory_order_acq_rel);
    if (target != kNoSeek && loadState() != LoadState::Failed) seekLocked(target);
  });
}

int64_t PlaybinSession::position() const {
  int64_t pending = pendingSeekNs_.load(std::memory_order_acquire);
  if (pending != kNoSeek) {
    // A flushing seek runs until the pipeline has prerolled again. Its end is
    // not always announced (a play() during the preroll folds the preroll
    // into the state change), so the pipeline's pending state decides too.
    if (deferredSeekNs_.load(std::memory_order_acquire) != kNoSeek) return pending;
    // A seek still being sent: its flush has not reached the sinks, which
    // still report where the player stood before it.
    if (seeksIssued_.load(std::memory_order_acquire) != seekGeneration_.load(std::memory_order_acquire)) {
      return pending;
    }
    if (gst_element_get_state(playbin_, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC) return pending;
    pendingSeekNs_.compare_exchange_strong(pending, kNoSeek, std::memory_order_acq_rel);
  }
  gint64 position = 0;
  if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) && position >= 0) {
    // The sink's clock runs on past the last sample until the pause at the
    // end lands; the media ends at its duration.
    const std::optional<int64_t> end = duration();
    if (end && position > *end) position = *end;
    lastPositionNs_.store(position, std::memory_order_relaxed);
    return position;
  }
  return lastPositionNs_.load(std::memory_order_relaxed);
}

std::optional<int64_t> PlaybinSession::duration() const {
  if (loadState() != LoadState::Ready) return std::nullopt;
  std::call_once(countedDurationOnce_, [this] { countedDurationNs_ = countedDurationNs(uri_); });
  if (countedDurationNs_) return countedDurationNs_;
  gint64 duration = 0;
  if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) && duration >= 0) {
    knownDurationNs_.store(duration, std::memory_order_relaxed);
    return duration;
  }
  // The first start remakes the pipeline's stream; meanwhile the duration is what it was.
  const int64_t known = knownDurationNs_.load(std::memory_order_relaxed);
  if (known >= 0) return known;
  return std::nullopt;
}

double PlaybinSession::volume() const {
  gdouble volume = 0.0;
  g_object_get(playbin_, "volume", &volume, nullptr);
  return volume;
}

void PlaybinSession::setVolume(double volume) {
  if (std::isnan(volume)) return;
  g_object_set(playbin_, "volume", std::fmin(std::fmax(volume, 0.0), kMaximumVolume), nullptr);
}

bool PlaybinSession::muted() const {
  gboolean muted = FALSE;
  g_object_get(playbin_, "mute", &muted, nullptr);
  return muted;
}

void PlaybinSession::setMuted(bool muted) { g_object_set(playbin_, "mute", muted ? TRUE : FALSE, nullptr); }

}  // namespace layer::mediaplayer::internal

// The user notification centre, over the desktop's notification server
// (org.freedesktop.Notifications on the session bus, through GDBus).
//
//   auto& centre = UserNotificationCenter::defaultUserNotificationCenter();
//   centre.setDelegate(&myDelegate);
//   centre.deliverNotification(note);    // returns at once
//
// A delivery sends Notify (title as summary, informative text as body, sound
// name as the "sound-name" hint, one default action) and returns without
// waiting. What the server cannot take is left out: the server's
// GetCapabilities, asked once a connection, decides whether the sound hint
// ("sound") and the action ("actions") are sent, and a server that reads the
// body as markup ("body-markup") gets the text escaped, so it shows as written. Once the server has given the notification an id it is in the
// delivered list and the delegate hears didDeliverNotification. The user
// activating it (ActionInvoked) calls didActivateNotification; on its default
// action the application is first brought forward, as the platform does: the
// centre's activator runs with the activation token the server sent for it
// (ActivationToken, version 1.2 of the notifications interface), if any, and by
// default asks the window manager to activate the process's window
// (activateProcessWindow). The server closing it (NotificationClosed) drops it
// from the list. Signals about ids this centre did not create are ignored, so
// another program's notification never brings this one forward.
// removeDeliveredNotification sends CloseNotification.
//
// Threads: each centre owns one dispatch thread, started on first use, which
// holds the bus connection, receives the signals and calls the delegate. The
// callers' threads never wait for the bus. Without a session bus, or without
// a notification server on it, deliveries show nothing and are dropped
// quietly; the next delivery tries the bus again.
//
// The default centre does not lose deliveries when the process ends right
// after them: at exit (atexit, which also runs for System.exit and when the
// library is unloaded) it hands every delivery still queued to the bus at once
// and waits for the server's answers, so the server has taken them all when
// the process is gone (a server may look the sender up while it takes a
// notification). The wait ends with the last answer; it is bounded by
// kDrainLimit in all and kDrainStallLimit without an answer, and what was
// handed to the bus by then still reaches the server.
#pragma once

#include <chrono>
#include <condition_variable>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/user_notifications/user_notification.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GSource GSource;
typedef struct _GVariant GVariant;

namespace layer::desktop {

class UserNotificationCenter;

// What the centre asks and tells its delegate, on the centre's dispatch thread.
class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  // Asked before the centre withholds a notification; the notification server
  // decides what it shows, so this centre never withholds one itself.
  virtual bool shouldPresentNotification(UserNotificationCenter& center,
                                         const std::shared_ptr<UserNotification>& notification) = 0;
  virtual void didActivateNotification(UserNotificationCenter& center,
                                       const std::shared_ptr<UserNotification>& notification) = 0;
  virtual void didDeliverNotification(UserNotificationCenter& center,
                                      const std::shared_ptr<UserNotification>& notification) = 0;
};

class UserNotificationCenter {
 public:
  // The process's centre, on the session bus; never destroyed.
  static UserNotificationCenter& defaultUserNotificationCenter();

  // Brings the application forward when the user activates one of its
  // notifications; receives the server's activation token, if it sent one.
  // Runs on the dispatch thread, before the delegate hears of the activation.
  using Activator = std::function<void(const std::optional<std::string>& activationToken)>;
  // The default: activateProcessWindow, through the window manager.
  static Activator windowManagerActivator();

  // A centre on the bus at `busAddress` (a D-Bus address), or on the session
  // bus when none is given.
  explicit UserNotificationCenter(std::optional<std::string> busAddress = std::nullopt,
                                  Activator activator = windowManagerActivator());
  // Stops the dispatch thread; calls to the delegate have ended when it returns.
  ~UserNotificationCenter();
  UserNotificationCenter(const UserNotificationCenter&) = delete;
  UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

  // Not owned; it must outlive the centre or be replaced first. May be null.
  void setDelegate(UserNotificationCenterDelegate* delegate) noexcept { delegate_.store(delegate); }
  UserNotificationCenterDelegate* delegate() const noexcept { return delegate_.load(); }

  void deliverNotification(std::shared_ptr<UserNotification> notification);
  void removeDeliveredNotification(const std::shared_ptr<UserNotification>& notification);
  // In the order of delivery.
  std::vector<std::shared_ptr<UserNotification>> deliveredNotifications() const;

  // Sends every queued delivery at once, without waiting for earlier answers
  // (the ones beyond the bus's budget of calls awaiting replies go without
  // asking for their id, so they are not listed), then waits until every
  // delivery made so far has been answered by the server (or dropped for want
  // of one), at most `limit` in all and `stallLimit` without progress. True
  // when nothing is left waiting. Meant for the end of the process.
  bool drainPendingDeliveries(std::chrono::milliseconds limit, std::chrono::milliseconds stallLimit);
  // A busy server (dunst redrawing a full screen on a loaded machine) may
  // fall silent for seconds between two answers and still answer; one that
  // has stopped answering costs the exit kDrainStallLimit.
  static constexpr std::chrono::milliseconds kDrainLimit{30000};
  static constexpr std::chrono::milliseconds kDrainStallLimit{10000};

  // The session bus address as the desktop gives it: DBUS_SESSION_BUS_ADDRESS,
  // else the per-user socket in XDG_RUNTIME_DIR. Nothing when neither is there
  // (the bus is never started on demand).
  static std::optional<std::string> sessionBusAddress();

 private:
  struct GlibDeleter {
    void operator()(GMainContext* context) const noexcept;
    void operator()(GMainLoop* loop) const noexcept;
    void operator()(GDBusConnection* connection) const noexcept;
    void operator()(GCancellable* cancellable) const noexcept;
  };

  void post(std::function<void()> work);
  void ensureDispatchThread();
  // On the dispatch thread.
  bool connect();
  void askCapabilities();
  void capabilitiesAnswered(GVariant* reply);
  void sendWaiting();
  void sendQueued();
  GVariant* notifyParameters(const UserNotification& notification) const;
  void sendNotify(const std::shared_ptr<UserNotification>& notification);
  void sendWithoutReply(const char* method, GVariant* parameters);
  void startDraining();
  void sendClose(uint32_t identifier);
  void notifyReplied(const std::shared_ptr<UserNotification>& notification, std::optional<uint32_t> identifier);
  bool isDelivered(uint32_t identifier) const;
  void activationTokenReceived(uint32_t identifier, const char* token);
  void actionInvoked(uint32_t identifier, const char* action);
  void notificationClosed(uint32_t identifier);
  void connectionClosed();

  const std::optional<std::string> busAddress_;
  const Activator activator_;
  std::atomic<UserNotificationCenterDelegate*> delegate_{nullptr};

  // The delivered list and the notifications waiting for their id.
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<UserNotification>> delivered_;
  std::set<UserNotification*> awaitingIdentifier_;
  std::set<UserNotification*> withdrawnWhileAwaiting_;
  // Signalled whenever a delivery leaves awaitingIdentifier_, which counts
  // them in answers_: a drain's progress while other threads still deliver.
  std::condition_variable answered_;
  uint64_t answers_ = 0;

  // Work posted to the dispatch thread, one idle source for each.
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;

  // Dispatch thread and what only it touches.
  std::once_flag threadStarted_;
  std::unique_ptr<GMainContext, GlibDeleter> context_;
  std::unique_ptr<GMainLoop, GlibDeleter> loop_;
  std::thread thread_;
  std::unique_ptr<GDBusConnection, GlibDeleter> connection_;
  // Cancels the calls still waiting for a reply when the centre ends.
  std::unique_ptr<GCancellable, GlibDeleter> cancellable_;
  // Calls sent on connection_ whose reply (or failure) has not come back yet.
  unsigned pendingCalls_ = 0;
  // What the server behind connection_ said it supports. Asked once a
  // connection, before its first Notify, and again after a failed answer (a
  // server may come after the bus); the deliveries wait for the answer, which
  // costs nothing, as a server answers in order.
  enum class Capabilities { unknown, asking, known };
  Capabilities capabilitiesState_ = Capabilities::unknown;
  std::set<std::string> capabilities_;
  // Ends the wait for an answer that does not come; the deliveries then go
  // in the plain form, and a late answer still counts.
  GSource* capabilitiesTimeout_ = nullptr;
  // A bus limits the calls a connection may have waiting for replies (128 by
  // the daemon's built-in default) and refuses the calls beyond; a burst of
  // deliveries waits here instead. Only Notify and GetCapabilities ask for
  // replies. Once the centre is draining nothing waits:
  // what is beyond the budget goes without a reply.
  static constexpr unsigned kMaxCallsAwaitingReply = 96;
  std::deque<std::shared_ptr<UserNotification>> waitingToSend_;
  bool draining_ = false;
  // The activation tokens the server sent for notifications of this centre,
  // by id, until their activation or their end.
  std::map<uint32_t, std::string> activationTokens_;
  unsigned actionSubscription_ = 0;
  unsigned tokenSubscription_ = 0;
  unsigned closedSubscription_ = 0;
  unsigned long closedHandler_ = 0;
};

}  // namespace layer::desktop

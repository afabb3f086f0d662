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
// activating it (ActionInvoked) calls didActivateNotification; the server
// closing it (NotificationClosed) drops it from the list. Signals about ids
// this centre did not create are ignored. removeDeliveredNotification sends
// CloseNotification.
//
// Threads: each centre owns one dispatch thread, started on first use, which
// holds the bus connection, receives the signals and calls the delegate. The
// callers' threads never wait for the bus. Without a session bus, or without
// a notification server on it, deliveries show nothing and are dropped
// quietly; the next delivery tries the bus again.
//
// The default centre does not lose deliveries when the process ends right
// after them: at exit (atexit, which also runs for System.exit and when the
// library is unloaded) it waits until the server has answered every Notify
// sent or queued, for at most kDrainLimit in all and kDrainStallLimit without
// an answer. Deliveries made after that are not waited for.
#pragma once

#include <chrono>
#include <condition_variable>

#include <atomic>
#include <deque>
#include <functional>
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

  // A centre on the bus at `busAddress` (a D-Bus address), or on the session
  // bus when none is given.
  explicit UserNotificationCenter(std::optional<std::string> busAddress = std::nullopt);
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

  // Waits until every delivery made so far has been answered by the server
  // (or dropped for want of one), at most `limit` in all and `stallLimit`
  // without progress. True when nothing is left waiting.
  bool drainPendingDeliveries(std::chrono::milliseconds limit, std::chrono::milliseconds stallLimit);
  static constexpr std::chrono::milliseconds kDrainLimit{10000};
  static constexpr std::chrono::milliseconds kDrainStallLimit{5000};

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
  bool readCapabilities();
  void sendWaiting();
  void sendNotify(const std::shared_ptr<UserNotification>& notification);
  void sendClose(uint32_t identifier);
  void notifyReplied(const std::shared_ptr<UserNotification>& notification, std::optional<uint32_t> identifier);
  void actionInvoked(uint32_t identifier);
  void notificationClosed(uint32_t identifier);
  void connectionClosed();

  const std::optional<std::string> busAddress_;
  std::atomic<UserNotificationCenterDelegate*> delegate_{nullptr};

  // The delivered list and the notifications waiting for their id.
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<UserNotification>> delivered_;
  std::set<UserNotification*> awaitingIdentifier_;
  std::set<UserNotification*> withdrawnWhileAwaiting_;
  // Signalled whenever a delivery leaves awaitingIdentifier_.
  std::condition_variable answered_;

  // Dispatch thread and what only it touches.
  std::once_flag threadStarted_;
  std::unique_ptr<GMainContext, GlibDeleter> context_;
  std::unique_ptr<GMainLoop, GlibDeleter> loop_;
  std::thread thread_;
  std::unique_ptr<GDBusConnection, GlibDeleter> connection_;
  // Cancels the calls still waiting for a reply when the centre ends.
  std::unique_ptr<GCancellable, GlibDeleter> cancellable_;
  unsigned pendingCalls_ = 0;
  // What the server behind connection_ said it supports; asked again before
  // each Notify until it has answered (a server may come after the bus).
  std::set<std::string> capabilities_;
  bool capabilitiesKnown_ = false;
  // A bus limits the calls a connection may have waiting for replies (128 by
  // the daemon's default); a burst of deliveries waits here instead of being
  // refused by the bus.
  static constexpr unsigned kMaxNotifyCallsInFlight = 16;
  std::deque<std::shared_ptr<UserNotification>> waitingToSend_;
  unsigned notifyCallsInFlight_ = 0;
  unsigned actionSubscription_ = 0;
  unsigned closedSubscription_ = 0;
  unsigned long closedHandler_ = 0;
};

}  // namespace layer::desktop

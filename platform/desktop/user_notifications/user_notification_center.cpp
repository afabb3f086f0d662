#include "platform/desktop/user_notifications/user_notification_center.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "common/unicode/utf.h"
#include "platform/desktop/window_activation/window_activation.h"

namespace layer::desktop {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action the server invokes when the user clicks the notification itself.
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "Open";
// The deliveries of a connection wait this long for the server's answer to
// GetCapabilities before they go in the plain form. A busy server may take
// seconds; its Notify answers would come no sooner.
constexpr unsigned kCapabilitiesTimeoutMs = 5000;

std::string utf8(const UserNotification::Text& text) { return text ? unicode::utf16ToUtf8(*text) : std::string(); }

struct NotifyCall {
  UserNotificationCenter* center;
  std::shared_ptr<UserNotification> notification;
};

// Notifications sent without asking for a reply, waiting for the bus to have
// them.
struct FlushCall {
  UserNotificationCenter* center;
  std::vector<std::shared_ptr<UserNotification>> notifications;
};

}  // namespace

void UserNotificationCenter::GlibDeleter::operator()(GMainContext* context) const noexcept {
  g_main_context_unref(context);
}
void UserNotificationCenter::GlibDeleter::operator()(GMainLoop* loop) const noexcept { g_main_loop_unref(loop); }
void UserNotificationCenter::GlibDeleter::operator()(GDBusConnection* connection) const noexcept {
  g_object_unref(connection);
}
void UserNotificationCenter::GlibDeleter::operator()(GCancellable* cancellable) const noexcept {
  g_object_unref(cancellable);
}

std::shared_ptr<UserNotification> UserNotification::create() { return std::make_shared<UserNotification>(); }

UserNotificationCenter& UserNotificationCenter::defaultUserNotificationCenter() {
  // Never destroyed: Java threads may deliver while the process exits. Its
  // dispatch thread runs on through exit, so what is still queued then can
  // reach the server.
  static UserNotificationCenter* center = [] {
    auto* made = new UserNotificationCenter();
    std::atexit([] { defaultUserNotificationCenter().drainPendingDeliveries(kDrainLimit, kDrainStallLimit); });
    return made;
  }();
  return *center;
}

bool UserNotificationCenter::drainPendingDeliveries(std::chrono::milliseconds limit,
                                                    std::chrono::milliseconds stallLimit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  if (awaitingIdentifier_.empty()) return true;
  lock.unlock();
  post([this] { startDraining(); });
  lock.lock();
  // A stall is a time without any answer; while other threads deliver, the
  // number waiting may stay put although answers come.
  uint64_t answersSeen = answers_;
  while (!awaitingIdentifier_.empty()) {
    const Clock::time_point stall = std::min(end, Clock::now() + stallLimit);
    if (!answered_.wait_until(lock, stall, [&] { return awaitingIdentifier_.empty() || answers_ != answersSeen; }))
      return false;
    answersSeen = answers_;
  }
  return true;
}

void UserNotificationCenter::startDraining() {
  draining_ = true;
  sendWaiting();
}

UserNotificationCenter::Activator UserNotificationCenter::windowManagerActivator() {
  return [](const std::optional<std::string>& token) { activateProcessWindow(token); };
}

UserNotificationCenter::UserNotificationCenter(std::optional<std::string> busAddress, Activator activator)
    : busAddress_(std::move(busAddress)), activator_(std::move(activator)) {}

UserNotificationCenter::~UserNotificationCenter() {
  if (!thread_.joinable()) return;
  post([this] {
    g_cancellable_cancel(cancellable_.get());
    g_main_loop_quit(loop_.get());
  });
  thread_.join();
}

std::optional<std::string> UserNotificationCenter::sessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return std::string(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}

void UserNotificationCenter::ensureDispatchThread() {
  std::call_once(threadStarted_, [this] {
    context_.reset(g_main_context_new());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    cancellable_.reset(g_cancellable_new());
    thread_ = std::thread([this] {
      // Signal subscriptions and call replies are dispatched in the context
      // that is the thread default when they are made: this one.
      g_main_context_push_thread_default(context_.get());
      g_main_loop_run(loop_.get());
      if (capabilitiesTimeout_ != nullptr) {
        g_source_destroy(capabilitiesTimeout_);
        g_source_unref(capabilitiesTimeout_);
        capabilitiesTimeout_ = nullptr;
      }
      // The calls cancelled on the way out still complete in this context.
      while (pendingCalls_ > 0) g_main_context_iteration(context_.get(), TRUE);
      if (connection_) {
        g_dbus_connection_signal_unsubscribe(connection_.get(), actionSubscription_);
        g_dbus_connection_signal_unsubscribe(connection_.get(), tokenSubscription_);
        g_dbus_connection_signal_unsubscribe(connection_.get(), closedSubscription_);
        g_signal_handler_disconnect(connection_.get(), closedHandler_);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        connection_.reset();
      }
      while (g_main_context_iteration(context_.get(), FALSE)) {
      }
      g_main_context_pop_thread_default(context_.get());
    });
  });
}

void UserNotificationCenter::post(std::function<void()> work) {
  ensureDispatchThread();
  // The work goes through a queue of ours, so the hand-over between threads
  // is one that race checkers see (GLib's own locks are invisible to them).
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
  }
  // A source of the centre's own context, not g_main_context_invoke: that
  // runs the work on the calling thread whenever the context happens to be
  // free (before the dispatch thread has taken it, for one).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer self) -> gboolean {
        auto* center = static_cast<UserNotificationCenter*>(self);
        std::function<void()> next;
        {
          std::lock_guard lock(center->postedMutex_);
          next = std::move(center->posted_.front());
          center->posted_.pop_front();
        }
        next();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, context_.get());
  g_source_unref(source);
}

bool UserNotificationCenter::connect() {
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return true;
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_.get(), actionSubscription_);
    g_dbus_connection_signal_unsubscribe(connection_.get(), tokenSubscription_);
    g_dbus_connection_signal_unsubscribe(connection_.get(), closedSubscription_);
    g_signal_handler_disconnect(connection_.get(), closedHandler_);
    connection_.reset();
  }
  const std::optional<std::string> address = busAddress_ ? busAddress_ : sessionBusAddress();
  if (!address) return false;
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_.get(), &error);
  if (connection == nullptr) {
    g_clear_error(&error);
    return false;
  }
  connection_.reset(connection);
  g_dbus_connection_set_exit_on_close(connection, FALSE);

  // Only the owner of the server's name can send these: the bus delivers by
  // the match rule, which names the sender (and current GLib releases also
  // check the sender against the name's owner themselves).
  auto onSignal = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant* parameters, gpointer self) {
    auto* center = static_cast<UserNotificationCenter*>(self);
    guint32 identifier = 0;
    const gchar* text = nullptr;
    if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      g_variant_get(parameters, "(u&s)", &identifier, &text);
      center->actionInvoked(identifier, text);
    } else if (g_str_equal(signal, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      g_variant_get(parameters, "(u&s)", &identifier, &text);
      center->activationTokenReceived(identifier, text);
    } else if (g_str_equal(signal, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      g_variant_get(parameters, "(uu)", &identifier, nullptr);
      center->notificationClosed(identifier);
    }
  };
  actionSubscription_ = g_dbus_connection_signal_subscribe(connection, kService, kInterface, "ActionInvoked", kPath,
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  // Sent just before ActionInvoked by servers of version 1.2 and later.
  tokenSubscription_ = g_dbus_connection_signal_subscribe(connection, kService, kInterface, "ActivationToken", kPath,
                                                          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  closedSubscription_ =
      g_dbus_connection_signal_subscribe(connection, kService, kInterface, "NotificationClosed", kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  auto onClosed = +[](GDBusConnection*, gboolean, GError*, gpointer self) {
    static_cast<UserNotificationCenter*>(self)->connectionClosed();
  };
  closedHandler_ = g_signal_connect(connection, "closed", G_CALLBACK(onClosed), this);
  capabilitiesState_ = Capabilities::unknown;
  capabilities_.clear();
  return true;
}

void UserNotificationCenter::askCapabilities() {
  capabilitiesState_ = Capabilities::asking;
  ++pendingCalls_;
  // No time-out of the call itself, so that a late answer is not thrown away;
  // the deliveries wait for it no longer than kCapabilitiesTimeoutMs.
  g_dbus_connection_call(
      connection_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer self) {
        auto* center = static_cast<UserNotificationCenter*>(self);
        --center->pendingCalls_;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        g_clear_error(&error);
        const bool current = G_DBUS_CONNECTION(source) == center->connection_.get() &&
                             !g_cancellable_is_cancelled(center->cancellable_.get());
        if (current) center->capabilitiesAnswered(reply);
        if (reply != nullptr) g_variant_unref(reply);
      },
      this);
  capabilitiesTimeout_ = g_timeout_source_new(kCapabilitiesTimeoutMs);
  g_source_set_callback(
      capabilitiesTimeout_,
      [](gpointer self) -> gboolean {
        auto* center = static_cast<UserNotificationCenter*>(self);
        g_source_unref(center->capabilitiesTimeout_);
        center->capabilitiesTimeout_ = nullptr;
        // Sent in the plain form; a late answer still improves the next ones.
        center->capabilitiesState_ = Capabilities::known;
        center->sendWaiting();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(capabilitiesTimeout_, context_.get());
}

void UserNotificationCenter::capabilitiesAnswered(GVariant* reply) {
  if (capabilitiesTimeout_ != nullptr) {
    g_source_destroy(capabilitiesTimeout_);
    g_source_unref(capabilitiesTimeout_);
    capabilitiesTimeout_ = nullptr;
  }
  capabilities_.clear();
  if (reply != nullptr) {
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (g_variant_iter_loop(names, "&s", &name)) capabilities_.insert(name);
    g_variant_iter_free(names);
  }
  // No server yet, or one that does not say: what waits goes in the plain
  // form, and the next delivery asks again.
  const bool waited = capabilitiesState_ == Capabilities::asking;
  capabilitiesState_ = reply != nullptr ? Capabilities::known : Capabilities::unknown;
  if (waited) sendQueued();
}

void UserNotificationCenter::deliverNotification(std::shared_ptr<UserNotification> notification) {
  if (!notification) return;
  {
    std::lock_guard lock(mutex_);
    if (!awaitingIdentifier_.insert(notification.get()).second) return;  // already on its way
    withdrawnWhileAwaiting_.erase(notification.get());
  }
  post([this, notification] {
    waitingToSend_.push_back(notification);
    sendWaiting();
  });
}

void UserNotificationCenter::sendWaiting() {
  if (waitingToSend_.empty()) return;
  if (!connect()) {
    // Nothing to deliver to: dropped quietly.
    std::deque<std::shared_ptr<UserNotification>> dropped;
    dropped.swap(waitingToSend_);
    for (const auto& notification : dropped) notifyReplied(notification, std::nullopt);
    return;
  }
  if (capabilitiesState_ == Capabilities::asking) return;  // sent when the answer comes
  if (capabilitiesState_ == Capabilities::unknown) {
    askCapabilities();
    return;
  }
  sendQueued();
}

void UserNotificationCenter::sendQueued() {
  std::vector<std::shared_ptr<UserNotification>> withoutReply;
  while (!waitingToSend_.empty()) {
    if (pendingCalls_ < kMaxCallsAwaitingReply) {
      sendNotify(waitingToSend_.front());
    } else if (draining_) {
      sendWithoutReply("Notify", notifyParameters(*waitingToSend_.front()));
      withoutReply.push_back(waitingToSend_.front());
    } else {
      break;  // sent as answers come in
    }
    waitingToSend_.pop_front();
  }
  if (withoutReply.empty()) return;
  // Waited for until the bus has them: there, they reach the server even if
  // the process ends at once. The bus answers a call of its own after every
  // message sent before it. (Not g_dbus_connection_flush: its flushes, run
  // on GIO's worker threads, now and then never finish when many overlap.)
  ++pendingCalls_;
  g_dbus_connection_call(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<FlushCall> call(static_cast<FlushCall*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) g_variant_unref(reply);
        g_clear_error(&error);
        --call->center->pendingCalls_;
        for (const auto& notification : call->notifications) call->center->notifyReplied(notification, std::nullopt);
      },
      new FlushCall{this, std::move(withoutReply)});
}

GVariant* UserNotificationCenter::notifyParameters(const UserNotification& notification) const {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (capabilities_.count("actions") > 0) {
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", kDefaultActionLabel);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (notification.soundName() && capabilities_.count("sound") > 0) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(utf8(notification.soundName()).c_str()));
  }
  // The informative text is plain text; a server that reads markup would
  // otherwise drop or misread "<" and "&".
  std::string body = utf8(notification.informativeText());
  if (capabilities_.count("body-markup") > 0) {
    gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
    body = escaped;
    g_free(escaped);
  }
  const char* application = g_get_prgname() != nullptr ? g_get_prgname() : program_invocation_short_name;
  // A notification delivered again replaces the one the server shows.
  return g_variant_new("(susssasa{sv}i)", application, notification.identifier(), "",
                       utf8(notification.title()).c_str(), body.c_str(), &actions, &hints, -1);
}

void UserNotificationCenter::sendNotify(const std::shared_ptr<UserNotification>& notification) {
  ++pendingCalls_;
  g_dbus_connection_call(
      connection_.get(), kService, kPath, kInterface, "Notify", notifyParameters(*notification), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        UserNotificationCenter* center = call->center;
        --center->pendingCalls_;
        std::optional<uint32_t> identifier;
        if (reply != nullptr) {
          guint32 value = 0;
          g_variant_get(reply, "(u)", &value);
          g_variant_unref(reply);
          if (value != 0) identifier = value;
        } else {
          // No server on the bus, or it failed: the notification is not shown.
          g_error_free(error);
        }
        center->notifyReplied(call->notification, identifier);
        if (!g_cancellable_is_cancelled(center->cancellable_.get())) center->sendWaiting();
      },
      new NotifyCall{this, notification});
}

void UserNotificationCenter::sendWithoutReply(const char* method, GVariant* parameters) {
  GDBusMessage* message = g_dbus_message_new_method_call(kService, kPath, kInterface, method);
  g_dbus_message_set_body(message, parameters);
  g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  GError* error = nullptr;
  if (!g_dbus_connection_send_message(connection_.get(), message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error)) {
    g_clear_error(&error);  // the connection is closed: nothing reaches the server
  }
  g_object_unref(message);
}

void UserNotificationCenter::notifyReplied(const std::shared_ptr<UserNotification>& notification,
                                           std::optional<uint32_t> identifier) {
  bool withdrawn = false;
  {
    std::lock_guard lock(mutex_);
    awaitingIdentifier_.erase(notification.get());
    ++answers_;
    answered_.notify_all();
    withdrawn = withdrawnWhileAwaiting_.erase(notification.get()) > 0;
    if (identifier && !withdrawn) {
      notification->identifier_.store(*identifier);
      delivered_.erase(std::remove(delivered_.begin(), delivered_.end(), notification), delivered_.end());
      delivered_.push_back(notification);
    }
  }
  if (!identifier) return;
  if (withdrawn) {
    sendClose(*identifier);
  } else if (UserNotificationCenterDelegate* delegate = delegate_.load()) {
    delegate->didDeliverNotification(*this, notification);
  }
}

void UserNotificationCenter::removeDeliveredNotification(const std::shared_ptr<UserNotification>& notification) {
  if (!notification) return;
  uint32_t identifier = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(delivered_.begin(), delivered_.end(), notification);
    if (it != delivered_.end()) {
      identifier = notification->identifier();
      delivered_.erase(it);
    } else if (awaitingIdentifier_.count(notification.get()) > 0) {
      withdrawnWhileAwaiting_.insert(notification.get());
    }
  }
  if (identifier != 0) post([this, identifier] { sendClose(identifier); });
}

void UserNotificationCenter::sendClose(uint32_t identifier) {
  if (!connection_ || g_dbus_connection_is_closed(connection_.get())) return;
  // Its answer says nothing (a notification already gone is not an error),
  // so it asks for none and takes nothing of the bus's budget of replies.
  sendWithoutReply("CloseNotification", g_variant_new("(u)", identifier));
}

std::vector<std::shared_ptr<UserNotification>> UserNotificationCenter::deliveredNotifications() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

bool UserNotificationCenter::isDelivered(uint32_t identifier) const {
  std::lock_guard lock(mutex_);
  return std::any_of(delivered_.begin(), delivered_.end(),
                     [identifier](const auto& n) { return n->identifier() == identifier; });
}

void UserNotificationCenter::activationTokenReceived(uint32_t identifier, const char* token) {
  if (!isDelivered(identifier)) return;  // not one of ours
  activationTokens_[identifier] = token;
}

void UserNotificationCenter::actionInvoked(uint32_t identifier, const char* action) {
  std::optional<std::string> token;
  if (auto it = activationTokens_.find(identifier); it != activationTokens_.end()) {
    token = std::move(it->second);
    activationTokens_.erase(it);
  }
  std::shared_ptr<UserNotification> notification;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(delivered_.begin(), delivered_.end(),
                           [identifier](const auto& n) { return n->identifier() == identifier; });
    if (it == delivered_.end()) return;  // not one of ours, or already gone
    notification = *it;
  }
  if (g_str_equal(action, kDefaultAction) && activator_) activator_(token);
  if (UserNotificationCenterDelegate* delegate = delegate_.load()) {
    delegate->didActivateNotification(*this, notification);
  }
}

void UserNotificationCenter::notificationClosed(uint32_t identifier) {
  activationTokens_.erase(identifier);
  std::lock_guard lock(mutex_);
  delivered_.erase(std::remove_if(delivered_.begin(), delivered_.end(),
                                  [identifier](const auto& n) { return n->identifier() == identifier; }),
                   delivered_.end());
}

void UserNotificationCenter::connectionClosed() {
  // The ids belonged to the server behind that connection; a new one may reuse them.
  activationTokens_.clear();
  std::lock_guard lock(mutex_);
  delivered_.clear();
}

}  // namespace layer::desktop

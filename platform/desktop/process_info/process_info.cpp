#include "platform/desktop/process_info/process_info.h"

#include <errno.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>

namespace layer::desktop {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

struct VariantUnref {
  void operator()(GVariant* v) const noexcept {
    if (v != nullptr) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Who holds the lock, as the session shows it: the program's name.
const char* applicationName() { return program_invocation_short_name; }

// The inhibitor's descriptor, or -1 when there is no lock to be had.
int takeSystemSleepLock(const std::string& reason) {
  GDBusConnectionPtr bus = busConnection(G_BUS_TYPE_SYSTEM);
  if (!bus) return -1;
  GUnixFDList* fds = nullptr;
  VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
      bus.get(), kLogin, kLoginPath, kLoginManager, "Inhibit",
      g_variant_new("(ssss)", "idle:sleep", applicationName(), reason.c_str(), "block"), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kDesktopServiceTimeoutMilliseconds, nullptr, &fds, nullptr, nullptr));
  std::unique_ptr<GUnixFDList, GObjectUnref> ownedFds(fds);  // closes its copies
  if (!reply || !fds) return -1;
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  return g_unix_fd_list_get(fds, index, nullptr);  // a close-on-exec duplicate, or -1
}

std::optional<uint32_t> inhibitScreenSaver(GDBusConnection* bus, const std::string& reason) {
  VariantPtr reply(g_dbus_connection_call_sync(bus, kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
                                               g_variant_new("(ss)", applicationName(), reason.c_str()),
                                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                               kDesktopServiceTimeoutMilliseconds, nullptr, nullptr));
  if (!reply) return std::nullopt;
  guint32 cookie = 0;
  g_variant_get(reply.get(), "(u)", &cookie);
  return cookie;
}

// 64 bits do not run out while a process lives.
uint64_t nextActivityNumber() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

ActivityToken::ActivityToken(NSActivityOptions options, std::string reason)
    : number_(nextActivityNumber()), options_(options), reason_(std::move(reason)) {
  // GLib strings on the bus must be UTF-8 without NUL; the reason comes as
  // UTF-8 from the caller and is cut at a NUL, as C strings are.
  if ((options_ & NSActivityIdleSystemSleepDisabled) != 0) systemSleepLock_ = takeSystemSleepLock(reason_);
  if ((options_ & NSActivityIdleDisplaySleepDisabled) != 0) {
    screenSaverBus_ = busConnection(G_BUS_TYPE_SESSION);
    if (screenSaverBus_) screenSaverCookie_ = inhibitScreenSaver(screenSaverBus_.get(), reason_);
    if (!screenSaverCookie_) screenSaverBus_.reset();
  }
}

ActivityToken::~ActivityToken() {
  ProcessInfo::processInfo().forget(this);  // freed without an end: it is in force no longer
  end();
}

bool ActivityToken::holdsSystemSleepLock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return systemSleepLock_ >= 0;
}

bool ActivityToken::holdsDisplaySleepLock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screenSaverCookie_.has_value();
}

void ActivityToken::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (systemSleepLock_ >= 0) close(systemSleepLock_);  // logind drops the lock with its last descriptor
  systemSleepLock_ = -1;
  if (screenSaverCookie_ && screenSaverBus_) {
    VariantPtr reply(g_dbus_connection_call_sync(screenSaverBus_.get(), kScreenSaver, kScreenSaverPath, kScreenSaver,
                                                 "UnInhibit", g_variant_new("(u)", *screenSaverCookie_), nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, kDesktopServiceTimeoutMilliseconds, nullptr,
                                                 nullptr));
  }
  screenSaverCookie_.reset();
  screenSaverBus_.reset();
}

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo* shared = new ProcessInfo;  // lives with the process, like its activities
  return *shared;
}

ActivityToken* ProcessInfo::beginActivity(NSActivityOptions options, const std::string& reason) {
  auto* token = new ActivityToken(options, reason);
  std::lock_guard<std::mutex> lock(mutex_);
  inForce_.emplace(token->number(), token);
  return token;
}

void ProcessInfo::forget(const ActivityToken* token) {
  std::lock_guard<std::mutex> lock(mutex_);
  inForce_.erase(token->number());
}

bool ProcessInfo::endActivity(const ActivityToken* token) {
  return token != nullptr && endActivityNumbered(token->number()) != nullptr;
}

ActivityToken* ProcessInfo::endActivityNumbered(uint64_t number) {
  ActivityToken* token = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = inForce_.find(number);
    if (found == inForce_.end()) return nullptr;
    token = found->second;
    inForce_.erase(found);
  }
  token->end();
  return token;
}

}  // namespace layer::desktop

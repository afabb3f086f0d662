/*
 * Creates one notification delegate on first request, under a lock, and answers the centre's
 * callbacks from their arguments alone.
 */
#include "kestrune/notifications/qv_user_notification_center.h"

#include <mutex>

namespace {

// The class's lock and its one instance; the instance lives until the process exits.
std::recursive_mutex gClassLock;
QVUserNotificationCenter* gInstance = nullptr;

}  // namespace

QVUserNotificationCenter* QVUserNotificationCenter::instance() {
  std::lock_guard lock(gClassLock);  // given back also when creation throws
  // A constructor that throws leaves gInstance null, so the next call tries again; once set, the
  // pointer is handed out unchanged.
  if (gInstance == nullptr) gInstance = new QVUserNotificationCenter();
  return gInstance;
}

bool QVUserNotificationCenter::shouldPresentNotification(layer::desktop::UserNotificationCenter&,
                                                         const std::shared_ptr<layer::desktop::UserNotification>&) {
  return false;
}

void QVUserNotificationCenter::didActivateNotification(
    layer::desktop::UserNotificationCenter& center,
    const std::shared_ptr<layer::desktop::UserNotification>& notification) {
  // Works on the centre that made the call, which need not be the default one.
  center.removeDeliveredNotification(notification);
}

void QVUserNotificationCenter::didDeliverNotification(layer::desktop::UserNotificationCenter&,
                                                      const std::shared_ptr<layer::desktop::UserNotification>&) {}

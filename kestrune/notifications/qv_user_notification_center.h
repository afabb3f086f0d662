// The library's delegate of the default user notification centre: one object
// for the process, created by the first delivery and never released. It keeps
// a notification the centre would withhold off the screen, and takes an
// activated notification out of the centre's delivered list. Exported, so
// other native code in the process can reach the same delegate.
//
//   UserNotificationCenter::defaultUserNotificationCenter().setDelegate(QVUserNotificationCenter::instance());
#pragma once

#include <memory>

#include "common/export.h"
#include "platform/desktop/user_notifications/user_notification_center.h"

class LAYER_EXPORT QVUserNotificationCenter : public layer::desktop::UserNotificationCenterDelegate {
 public:
  // The singleton; creation is serialised by the class's recursive lock, so
  // threads that deliver at once share one object.
  static QVUserNotificationCenter* instance();

  // False for every notification.
  bool shouldPresentNotification(layer::desktop::UserNotificationCenter& center,
                                 const std::shared_ptr<layer::desktop::UserNotification>& notification) override;
  // Removes the notification from the centre that reported it; nothing reaches Java.
  void didActivateNotification(layer::desktop::UserNotificationCenter& center,
                               const std::shared_ptr<layer::desktop::UserNotification>& notification) override;
  // Nothing to do.
  void didDeliverNotification(layer::desktop::UserNotificationCenter& center,
                              const std::shared_ptr<layer::desktop::UserNotification>& notification) override;
};

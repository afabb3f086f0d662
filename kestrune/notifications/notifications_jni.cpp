// UserNotificationCenter.nativeDeliverNotification: a notification for the
// desktop's centre, with the library's delegate installed first.
#include <jni.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "com_brindlex_core_osx_UserNotificationCenter.h"
#include "common/jni/scoped_string_chars.h"
#include "kestrune/notifications/qv_user_notification_center.h"

namespace {

using layer::desktop::UserNotification;
using layer::desktop::UserNotificationCenter;

// Nothing for a null string; the characters are given back at once.
UserNotification::Text platformString(JNIEnv* env, jstring string) {
  if (string == nullptr) return std::nullopt;
  layer::jni::ScopedStringChars chars(env, string);
  return std::u16string(chars.view());
}

}  // namespace

JNIEXPORT void JNICALL Java_com_brindlex_core_osx_UserNotificationCenter_nativeDeliverNotification(
    JNIEnv* env, jclass, jstring title, jstring /* subtitle: no effect */, jstring informativeText, jstring soundName) {
  UserNotification::Text titleText = platformString(env, title);
  UserNotification::Text informative = platformString(env, informativeText);
  UserNotification::Text sound = platformString(env, soundName);
  if (env->ExceptionCheck()) return;  // out of memory while taking the strings

  try {
    std::shared_ptr<UserNotification> notification = UserNotification::create();
    notification->setTitle(std::move(titleText));
    notification->setInformativeText(std::move(informative));
    notification->setSoundName(std::move(sound));
    UserNotificationCenter::defaultUserNotificationCenter().setDelegate(QVUserNotificationCenter::instance());
    UserNotificationCenter::defaultUserNotificationCenter().deliverNotification(std::move(notification));
  } catch (const std::exception&) {
    // Out of memory or no thread to be had: the notification is not shown.
  }
}

// A user notification: title, informative text and sound name, each of which
// may be absent (the desktop's default: no title, no text, no sound). Once
// handed to a UserNotificationCenter the centre owns it and gives it the
// identifier the notification server assigned.
//
//   std::shared_ptr<UserNotification> note = UserNotification::create();
//   note->setTitle(u"Export finished");
//   UserNotificationCenter::defaultUserNotificationCenter().deliverNotification(note);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace layer::desktop {

class UserNotification {
 public:
  using Text = std::optional<std::u16string>;

  // Made here rather than by the caller, so the shared pointer's machinery
  // (and its run-time type information) stays inside this module and never
  // joins a library's exported symbols.
  static std::shared_ptr<UserNotification> create();

  void setTitle(Text title) { title_ = std::move(title); }
  void setInformativeText(Text text) { informativeText_ = std::move(text); }
  void setSoundName(Text name) { soundName_ = std::move(name); }
  const Text& title() const noexcept { return title_; }
  const Text& informativeText() const noexcept { return informativeText_; }
  const Text& soundName() const noexcept { return soundName_; }

  // The notification server's id for it; 0 until the server has accepted it.
  uint32_t identifier() const noexcept { return identifier_.load(); }

 private:
  friend class UserNotificationCenter;
  Text title_;
  Text informativeText_;
  Text soundName_;
  std::atomic<uint32_t> identifier_{0};
};

}  // namespace layer::desktop

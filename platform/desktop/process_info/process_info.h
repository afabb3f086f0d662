// NSProcessInfo's activities: declarations of work in progress that keep the
// desktop from idling into sleep while they are in force.
//
//   ActivityToken* token = ProcessInfo::processInfo().beginActivity(NSActivityUserInitiated, "Exporting");
//   ... the work ...
//   ProcessInfo::processInfo().endActivity(token);
//   CFRelease(token);
//
// Every activity also has a number, unique among all the activities the
// process ever begins, so that a holder of a plain number (a Java handle) can
// end it: a number that outlives its activity names nothing, never a later
// activity that happens to get the same memory.
//
// What an activity holds, by its options:
// - NSActivityIdleSystemSleepDisabled: a logind inhibitor lock on the system
//   bus (org.freedesktop.login1.Manager.Inhibit, "idle:sleep", mode "block",
//   the reason as given), held as the file descriptor logind hands out;
// - NSActivityIdleDisplaySleepDisabled: a screen-saver inhibition on the
//   session bus (org.freedesktop.ScreenSaver.Inhibit), held as its cookie.
// Both are given back when the activity ends. The other options mean nothing
// on this desktop. When a bus or its service is missing or refuses, the
// activity still begins, without that lock: it is not an error.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <map>
#include <string>

#include "platform/desktop/dbus_connection/dbus_connection.h"
#include "platform/foundation/core_foundation/cf_base.h"

typedef uint64_t NSActivityOptions;
enum : NSActivityOptions {
  NSActivityIdleDisplaySleepDisabled = 1ULL << 40,
  NSActivityIdleSystemSleepDisabled = 1ULL << 20,
  NSActivitySuddenTerminationDisabled = 1ULL << 14,
  NSActivityAutomaticTerminationDisabled = 1ULL << 15,
  NSActivityUserInitiated = 0x00FFFFFFULL | NSActivityIdleSystemSleepDisabled,
  NSActivityUserInitiatedAllowingIdleSystemSleep = NSActivityUserInitiated & ~NSActivityIdleSystemSleepDisabled,
  NSActivityBackground = 0x000000FFULL,
  NSActivityLatencyCritical = 0xFF00000000ULL,
};

namespace layer::desktop {

// The token of one activity, reference counted (CFRetain/CFRelease). Ending
// the activity gives its locks back; the last release frees the token (and
// ends the activity if that was not done).
class ActivityToken : public __CFType {
 public:
  ActivityToken(NSActivityOptions options, std::string reason);
  ~ActivityToken() override;
  ActivityToken(const ActivityToken&) = delete;
  ActivityToken& operator=(const ActivityToken&) = delete;

  // Never 0, never given to another activity of this process.
  uint64_t number() const { return number_; }
  NSActivityOptions options() const { return options_; }
  const std::string& reason() const { return reason_; }
  bool holdsSystemSleepLock() const;
  bool holdsDisplaySleepLock() const;

 private:
  friend class ProcessInfo;
  void end();

  const uint64_t number_;
  const NSActivityOptions options_;
  const std::string reason_;
  mutable std::mutex mutex_;
  int systemSleepLock_ = -1;           // the inhibitor's file descriptor
  GDBusConnectionPtr screenSaverBus_;  // the connection the cookie belongs to
  std::optional<uint32_t> screenSaverCookie_;
};

class ProcessInfo {
 public:
  static ProcessInfo& processInfo();

  // Begins an activity and returns its token with one reference for the
  // caller. Waits for the buses' answers (a few seconds at most).
  ActivityToken* beginActivity(NSActivityOptions options, const std::string& reason);
  // Ends an activity in force: its locks are given back at once. The caller
  // holds a reference to the token, which is untouched. False, doing nothing,
  // when the activity was ended before.
  bool endActivity(const ActivityToken* token);
  // Ends the activity in force with that number and returns its token, whose
  // references are untouched. Null, doing nothing, for a number that names no
  // activity in force (0, never begun, ended before); of several threads
  // ending one number at once, one gets the token.
  ActivityToken* endActivityNumbered(uint64_t number);

 private:
  friend class ActivityToken;
  ProcessInfo() = default;
  void forget(const ActivityToken* token);
  std::mutex mutex_;
  std::map<uint64_t, ActivityToken*> inForce_;  // by number
};

}  // namespace layer::desktop

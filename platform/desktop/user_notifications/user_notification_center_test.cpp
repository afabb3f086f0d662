// Runs on the private bus of testing/with-session-bus, with or without the
// stand-in notification server (NOTIFICATION_SERVER=yes|no).
#include "platform/desktop/user_notifications/user_notification_center.h"
#include "platform/desktop/testing/wait_for.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace layer::desktop {
namespace {

using namespace std::chrono_literals;

using testing::waitFor;

// Reads the whole record file afresh at each call, so it can be polled inside waitFor while the
// server is still appending to it. The calls come back in file order, which is why the tests take
// back() for the latest one. NOTIFICATION_RECORD must be set.
std::vector<std::string> recordedCalls(const std::string& method) {
  std::vector<std::string> calls;
  std::ifstream record(std::getenv("NOTIFICATION_RECORD"));
  for (std::string line; std::getline(record, line);) {
    // The match must start at column 0 and includes the closing quote, so a method whose name
    // merely begins with the same letters is not counted, nor is the name appearing later in an
    // argument.
    if (line.find("{\"method\": \"" + method + "\"") == 0) calls.push_back(line);
  }
  return calls;
}

// Drives the stand-in server over its control interface.
void control(const char* method, GVariant* parameters) {
  // A failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << error->message;
  // The call is synchronous, so the server has answered the command before the next line of the
  // test. A signal it causes still travels to the centre's dispatch thread on its own, so tests
  // wait for its effect with waitFor.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "com.brindlex.testing.NotificationServer", method, parameters, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  g_object_unref(bus);
}

// The callbacks run on the centre's dispatch thread while the test thread reads the counts, hence
// the atomics.
struct RecordingDelegate : UserNotificationCenterDelegate {
  bool removeOnActivation = true;
  std::atomic<int> delivered{0};
  std::atomic<int> activated{0};
  bool shouldPresentNotification(UserNotificationCenter&, const std::shared_ptr<UserNotification>&) override {
    return false;
  }
  void didActivateNotification(UserNotificationCenter& center, const std::shared_ptr<UserNotification>& n) override {
    ++activated;
    // Calls back into the centre from within its own callback. The count is raised first, so once
    // the notification has left the list, the activation is already counted.
    if (removeOnActivation) center.removeDeliveredNotification(n);
  }
  void didDeliverNotification(UserNotificationCenter&, const std::shared_ptr<UserNotification>&) override {
    ++delivered;
  }
};

// A null argument leaves that property unset, which is not the same as setting it to an empty
// text.
std::shared_ptr<UserNotification> makeNotification(const char16_t* title, const char16_t* text, const char16_t* sound) {
  auto n = std::make_shared<UserNotification>();
  if (title) n->setTitle(title);
  if (text) n->setInformativeText(text);
  if (sound) n->setSoundName(sound);
  return n;
}

// The two-operand ?: falls back only on a null pointer: with the variable unset the result is
// true, while any value other than "yes" gives false.
bool serverRunning() { return std::string(std::getenv("NOTIFICATION_SERVER") ?: "yes") == "yes"; }

class UserNotificationCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!serverRunning()) GTEST_SKIP() << "needs the stand-in server";
    center.setDelegate(&delegate);
    firstNotify = recordedCalls("Notify").size();
  }
  // Declared before the centre so that it is destroyed after it: the centre's destructor ends the
  // dispatch thread, and until then a callback may still use the delegate.
  RecordingDelegate delegate;
  UserNotificationCenter center;
  // The record keeps growing across tests, so each one compares against the number of Notify calls
  // found at its start.
  size_t firstNotify = 0;
};

TEST_F(UserNotificationCenterTest, DeliveryNotifiesTheServerAndListsTheNotification) {
  auto n = makeNotification(u"Export done", u"3 files \u2014 caf\u00e9", u"bell");
  center.deliverNotification(n);
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 1; }));
  EXPECT_NE(n->identifier(), 0u);
  EXPECT_EQ(center.deliveredNotifications().front(), n);
  // Waited for separately, so the test does not depend on whether the list or the callback comes
  // first.
  EXPECT_TRUE(waitFor([&] { return delegate.delivered == 1; }));
  std::vector<std::string> calls = recordedCalls("Notify");
  ASSERT_EQ(calls.size(), firstNotify + 1);
  // The pattern starts after the application name and stops before the id's value, so neither is
  // fixed by the test; everything between them must match exactly.
  EXPECT_NE(calls.back().find(", 0, \"\", \"Export done\", \"3 files \u2014 caf\u00e9\", [\"default\", \"Open\"], "
                              "{\"sound-name\": \"bell\"}, -1], \"id\": "),
            std::string::npos)
      << calls.back();
}

TEST_F(UserNotificationCenterTest, ANotificationWithoutPropertiesStillNotifies) {
  auto n = makeNotification(nullptr, nullptr, nullptr);
  center.deliverNotification(n);
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 1; }));
  std::vector<std::string> calls = recordedCalls("Notify");
  ASSERT_EQ(calls.size(), firstNotify + 1);
  // With nothing set, the title and body go out as empty strings and the hints are empty, but the
  // default action is still offered.
  EXPECT_NE(calls.back().find(", \"\", \"\", \"\", [\"default\", \"Open\"], {}, -1], \"id\": "), std::string::npos)
      << calls.back();
}

TEST_F(UserNotificationCenterTest, ActivationReachesTheDelegateOnlyForOurOwnNotifications) {
  auto activated = makeNotification(u"one", nullptr, nullptr);
  auto left = makeNotification(u"two", nullptr, nullptr);
  center.deliverNotification(activated);
  center.deliverNotification(left);
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 2; }));
  const size_t closesBefore = recordedCalls("CloseNotification").size();

  // Sent before the real activation, so its signal arrives first. When the effect of the second
  // one shows, the foreign one has already been handled, and a count of 1 proves it was ignored.
  control("Activate", g_variant_new("(us)", 999999u, "default"));  // not ours
  control("Activate", g_variant_new("(us)", activated->identifier(), "default"));
  // The list shrinks because the delegate removes the notification when it is activated, not
  // because the server closed it.
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 1; }));
  EXPECT_EQ(delegate.activated, 1);
  EXPECT_EQ(center.deliveredNotifications().front(), left);
  ASSERT_TRUE(waitFor([&] { return recordedCalls("CloseNotification").size() == closesBefore + 1; }));
  EXPECT_EQ(recordedCalls("CloseNotification").back(),
            "{\"method\": \"CloseNotification\", \"args\": [" + std::to_string(activated->identifier()) + "]}");
}

// The default action brings the application forward first, with the token
// the server sent for that notification; nothing else does.
TEST(UserNotificationCenterActivation, TheDefaultActionOfOurOwnBringsTheApplicationForward) {
  if (!serverRunning()) GTEST_SKIP() << "needs the stand-in server";
  std::mutex mutex;
  std::vector<std::string> events;  // "forward <token or ->", "delegate"
  auto record = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  // Returns a copy made under the lock, so the checks compare a stable list while the dispatch
  // thread may still be adding events.
  auto seen = [&] {
    std::lock_guard lock(mutex);
    return events;
  };
  struct Delegate : RecordingDelegate {
    std::function<void(std::string)> record;
    void didActivateNotification(UserNotificationCenter& center, const std::shared_ptr<UserNotification>& n) override {
      // Recorded before the base class removes the notification, so an event can be seen while the
      // notification is still listed; the last check of the test therefore waits for the empty
      // list.
      record("delegate");
      RecordingDelegate::didActivateNotification(center, n);
    }
  } delegate;
  delegate.record = record;
  UserNotificationCenter center(std::nullopt, [&](const std::optional<std::string>& token) {
    record("forward " + token.value_or("-"));
  });
  center.setDelegate(&delegate);
  auto withToken = makeNotification(u"with a token", nullptr, nullptr);
  auto withoutToken = makeNotification(u"without", nullptr, nullptr);
  auto otherAction = makeNotification(u"other action", nullptr, nullptr);
  for (const auto& n : {withToken, withoutToken, otherAction}) center.deliverNotification(n);
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 3; }));

  // Another program's notification, token and all, reaches nothing.
  control("SendToken", g_variant_new("(us)", 999999u, "theirs_TIME1"));
  control("Activate", g_variant_new("(us)", 999999u, "default"));
  // The token has to arrive before the activation it belongs to, since the centre looks it up by
  // id when the action comes in.
  control("SendToken", g_variant_new("(us)", withToken->identifier(), "ours_TIME42"));
  control("Activate", g_variant_new("(us)", withToken->identifier(), "default"));
  ASSERT_TRUE(waitFor([&] { return seen().size() == 2; }));
  // Compares the complete list, so a "forward" or "delegate" caused by the foreign id, which was
  // handled earlier, would show up here.
  EXPECT_EQ(seen(), (std::vector<std::string>{"forward ours_TIME42", "delegate"}));

  // A token is used once; a notification without one comes forward all the same.
  control("Activate", g_variant_new("(us)", withoutToken->identifier(), "default"));
  // Two events from the first activation plus "forward -" and "delegate" from this one make 4; the
  // "archive" action below adds only "delegate", making 5.
  ASSERT_TRUE(waitFor([&] { return seen().size() == 4; }));
  EXPECT_EQ(seen()[2], "forward -");
  control("Activate", g_variant_new("(us)", otherAction->identifier(), "archive"));
  ASSERT_TRUE(waitFor([&] { return seen().size() == 5; }));
  EXPECT_EQ(seen().back(), "delegate") << "only the default action brings the application forward";
  EXPECT_TRUE(waitFor([&] { return center.deliveredNotifications().empty(); }));
}

TEST_F(UserNotificationCenterTest, TheServerClosingANotificationDropsIt) {
  delegate.removeOnActivation = false;
  auto n = makeNotification(u"bye", nullptr, nullptr);
  center.deliverNotification(n);
  ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 1; }));
  control("Close", g_variant_new("(uu)", n->identifier() + 1000, 2u));  // someone else's
  control("Close", g_variant_new("(uu)", n->identifier(), 2u));
  EXPECT_TRUE(waitFor([&] { return center.deliveredNotifications().empty(); }));
  // Activating a notification that is gone reaches nobody.
  control("Activate", g_variant_new("(us)", n->identifier(), "default"));
  // That nothing happens cannot be waited for, so a fixed pause gives the signal time to arrive
  // before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(delegate.activated, 0);
}

TEST_F(UserNotificationCenterTest, DeliveriesNeverWaitForTheServer) {
  control("SetReplyDelay", g_variant_new("(d)", 1.5));
  const size_t closesBefore = recordedCalls("CloseNotification").size();
  auto withdrawn = makeNotification(u"late", nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // If deliveries waited for answers, a single one would take 1.5 s and already break the 1 s
  // limit checked below.
  for (int i = 0; i < 5; ++i) center.deliverNotification(makeNotification(u"slow", nullptr, nullptr));
  center.deliverNotification(withdrawn);
  const auto spent = std::chrono::steady_clock::now() - start;
  center.removeDeliveredNotification(withdrawn);  // before the server has answered
  control("SetReplyDelay", g_variant_new("(d)", 0.0));
  EXPECT_LT(spent, 1s);
  ASSERT_TRUE(waitFor([&] { return delegate.delivered == 5; }));
  // The withdrawn one is closed as soon as its id is known, and never listed.
  ASSERT_TRUE(waitFor([&] { return recordedCalls("CloseNotification").size() == closesBefore + 1; }));
  // The id goes straight into the CloseNotification call and is not stored in the withdrawn
  // notification.
  EXPECT_EQ(withdrawn->identifier(), 0u);
  EXPECT_EQ(center.deliveredNotifications().size(), 5u);
}

// Threads deliver, withdraw and list at once, and the drain meets them
// half-way: every delivery reaches the server, the delegate hears each one that
// got an id, and the drain ends with the last answer.
TEST_F(UserNotificationCenterTest, ManyThreadsDeliverWithdrawListAndDrainAtOnce) {
  constexpr int kThreads = 16;
  constexpr int kEach = 20;
  std::atomic<bool> delivering{true};
  std::thread reader([&] {
    while (delivering) {
      // Reads the list throughout the burst: a notification must have its id by the time it can be
      // seen there.
      for (const auto& n : center.deliveredNotifications()) EXPECT_NE(n->identifier(), 0u);
      std::this_thread::sleep_for(100us);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto n = makeNotification(u"many", nullptr, nullptr);
        center.deliverNotification(n);
        // Each thread withdraws 4 of its 20, at places that shift with the thread: thread 7 takes
        // i = 2, 7, 12 and 17. Some withdrawals may come before the id is known, others after.
        if (i % 5 == t % 5) center.removeDeliveredNotification(n);
      }
    });
  }
  // Half-way through the burst, as at exit while other threads still deliver.
  std::atomic<bool> drainedDuringTheBurst{false};
  std::thread drainer([&] { drainedDuringTheBurst = center.drainPendingDeliveries(30s, 10s); });
  for (std::thread& t : threads) t.join();
  drainer.join();
  EXPECT_TRUE(drainedDuringTheBurst);
  // The first drain may have ended while threads were still delivering; this one starts after all
  // of them are joined and so covers every delivery.
  EXPECT_TRUE(center.drainPendingDeliveries(30s, 10s));
  delivering = false;
  reader.join();
  // The ones sent without a reply are on the bus; the server reads them next.
  EXPECT_TRUE(waitFor([&] { return recordedCalls("Notify").size() == firstNotify + kThreads * kEach; }))
      << recordedCalls("Notify").size() - firstNotify << " of " << kThreads * kEach;
  const auto listed = center.deliveredNotifications();
  // Not an equality: a notification withdrawn after its answer was announced to the delegate but
  // is no longer listed.
  EXPECT_LE(listed.size(), static_cast<size_t>(delegate.delivered.load()));
  for (const auto& n : listed) EXPECT_NE(n->identifier(), 0u);
}

TEST(UserNotificationCenterWithoutServer, DeliveriesShowNothingAndDoNotFail) {
  // A well-formed address with no socket behind it, a malformed address, and null for the session
  // bus itself, where the bus exists but no server does.
  for (const char* address :
       std::initializer_list<const char*>{"unix:path=/nonexistent/bus", "not an address", nullptr}) {
    SCOPED_TRACE(address ? address : "the test's session bus");
    if (address == nullptr && serverRunning()) continue;  // only meaningful on the empty bus
    RecordingDelegate delegate;
    const auto start = std::chrono::steady_clock::now();
    {
      // The inner scope puts the centre's destruction inside the measured time, so a dispatch
      // thread that hangs on a failed connection breaks the 5 s limit.
      UserNotificationCenter center(address ? std::optional<std::string>(address) : std::nullopt);
      center.setDelegate(&delegate);
      center.deliverNotification(makeNotification(u"nobody", u"listens", nullptr));
      std::this_thread::sleep_for(200ms);
      EXPECT_TRUE(center.deliveredNotifications().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(delegate.delivered, 0);
  }
}

TEST(SessionBusAddress, NeverStartsABus) {
  const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // First a runtime directory without a bus socket, then no directory at all; both must give no
  // address.
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_FALSE(UserNotificationCenter::sessionBusAddress().has_value());
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(UserNotificationCenter::sessionBusAddress().has_value());
  // Puts the variable back for later tests, and also checks that its value is returned unchanged.
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  EXPECT_EQ(UserNotificationCenter::sessionBusAddress(), saved);
}

}  // namespace
}  // namespace layer::desktop

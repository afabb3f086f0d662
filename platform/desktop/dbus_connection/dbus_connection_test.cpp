#include "platform/desktop/dbus_connection/dbus_connection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/desktop/main_queue/main_queue.h"
#include "platform/foundation/testing/temporary_directory.h"

namespace {

// A private bus: a dbus-daemon of our own, on a socket in a temporary folder.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& folder) {
    config_ = folder + "/bus.conf";
    FILE* f = fopen(config_.c_str(), "w");
    fprintf(f,
            "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
            "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>",
            folder.c_str());
    fclose(f);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 3);
      execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config_).c_str(), "--nofork", "--print-address=3",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buffer[512] = {};
    ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (n > 0) address_.assign(buffer, static_cast<size_t>(n));
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  ~PrivateBus() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& address() const { return address_; }

 private:
  std::string config_, address_;
  pid_t pid_ = -1;
};

bool waitUntilClosed(GDBusConnection* connection) {
  for (int i = 0; i < 500 && !g_dbus_connection_is_closed(connection); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return g_dbus_connection_is_closed(connection);
}

TEST(DBusConnection, NoBusGivesNothing) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus", 1);
  EXPECT_EQ(layer::desktop::busConnection(G_BUS_TYPE_SYSTEM), nullptr);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_EQ(layer::desktop::busConnection(G_BUS_TYPE_SESSION), nullptr) << "no address: no bus, and none started";
}

// GIO's own shared connections raise SIGTERM when their bus goes away (from
// the main context they were made in, here the main queue's); ours, and GIO's
// session connection once tamed, must let the process live on.
TEST(DBusConnection, ABusThatGoesAwayIsReplacedAndNeverEndsTheProcess) {
  layer::testing::TemporaryDirectory folder("dbus-connection-test");  // a bus address takes no spaces
  PrivateBus first(folder.path().string());
  ASSERT_FALSE(first.address().empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", first.address().c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", first.address().c_str(), 1);

  layer::desktop::GDBusConnectionPtr session = layer::desktop::busConnection(G_BUS_TYPE_SESSION);
  layer::desktop::GDBusConnectionPtr system = layer::desktop::busConnection(G_BUS_TYPE_SYSTEM);
  ASSERT_NE(session, nullptr);
  ASSERT_NE(system, nullptr);
  EXPECT_NE(session.get(), system.get()) << "one connection per bus";
  EXPECT_EQ(layer::desktop::busConnection(G_BUS_TYPE_SESSION).get(), session.get()) << "kept open";
  // Made on the main queue, so that the queue would deliver the SIGTERM.
  auto useSharedSessionBusThenLoseIt = [](PrivateBus& bus) {
    GDBusConnection* shared = nullptr;
    layer::desktop::MainQueue::shared().runAndWait([&] {
      layer::desktop::keepSharedSessionBusFromEndingTheProcess();
      shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    });
    ASSERT_NE(shared, nullptr);
    g_object_unref(shared);  // as GIO does after announcing a launch
    bus.stop();
    for (int i = 0; i < 20; ++i) {  // let the queue dispatch the news of the closing
      layer::desktop::MainQueue::shared().runAndWait([] {});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  useSharedSessionBusThenLoseIt(first);
  EXPECT_TRUE(waitUntilClosed(session.get()));

  PrivateBus second(folder.path().string());
  setenv("DBUS_SESSION_BUS_ADDRESS", second.address().c_str(), 1);
  layer::desktop::GDBusConnectionPtr again = layer::desktop::busConnection(G_BUS_TYPE_SESSION);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again.get(), session.get());
  EXPECT_FALSE(g_dbus_connection_is_closed(again.get()));
  useSharedSessionBusThenLoseIt(second);  // the new bus's shared connection is tamed too
}

}  // namespace

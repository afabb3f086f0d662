/*
 * Checks that SIGPIPE keeps its action while GIO initialises, and that signal actions changed by a
 * piece of work are put back. Both tests install a handler of their own and later compare function
 * addresses; neither raises a signal. Signal actions belong to the whole process and stay changed
 * when a test ends, so each test first sets those it relies on. GIO initialises its socket class
 * once per process, so the first test exercises that moment only if nothing ran it earlier.
 */
#include "platform/glib/signals/glib_signals.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

void customHandler(int) {}
void otherHandler(int) {}

sighandler_t currentSigpipeHandler() {
  struct sigaction now {};
  // A null new action makes this a pure query, so the watcher can sample without disturbing what
  // it watches.
  sigaction(SIGPIPE, nullptr, &now);
  return now.sa_handler;
}

TEST(GlibSignals, TheSigpipeHandlerNeverChangesNotEvenForAMoment) {
  if (!layer::desktop::sigpipeChangesCanBeRefused()) {
    GTEST_SKIP() << "seccomp does not bind this process's threads here (a user-mode emulator), or "
                    "ThreadSanitizer stands between the process and its signal handlers";
  }
  struct sigaction mine {};
  mine.sa_handler = customHandler;
  sigaction(SIGPIPE, &mine, nullptr);

  // A watcher samples the handler as fast as it can while GIO initialises.
  std::atomic<bool> done{false};
  // Counts samples, not changes: one change that lasts for three samples adds three.
  std::atomic<int> changesSeen{0};
  std::thread watcher([&] {
    while (!done.load()) {
      if (currentSigpipeHandler() != &customHandler) changesSeen.fetch_add(1);
    }
  });
  layer::desktop::initialiseGioKeepingSignalHandlers();
  // Set only after the call has returned, so sampling goes on until then; the join makes the count
  // final before it is read.
  done = true;
  watcher.join();
  EXPECT_EQ(changesSeen.load(), 0);

  // A later GIO socket use finds the class initialised and changes nothing.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  // A null socket is accepted, since the test needs the class to be used, not a working socket.
  if (socket) g_object_unref(socket);
  EXPECT_EQ(currentSigpipeHandler(), &customHandler);

  // The calling thread may still set SIGPIPE itself: nothing binds it.
  struct sigaction other {};
  other.sa_handler = otherHandler;
  ASSERT_EQ(sigaction(SIGPIPE, &other, nullptr), 0);
  EXPECT_EQ(currentSigpipeHandler(), &otherHandler);
}

TEST(GlibSignals, ActionsChangedWhileWorkRunsArePutBack) {
  struct sigaction mine {};
  mine.sa_handler = customHandler;
  sigaction(SIGPIPE, &mine, nullptr);
  sigaction(SIGUSR1, &mine, nullptr);
  struct sigaction usr2 {};
  // SIGUSR2 is the control: the work leaves it alone, so its action must come out as it went in.
  sigaction(SIGUSR2, nullptr, &usr2);

  layer::desktop::runPuttingBackSignalActions([] {
    signal(SIGPIPE, SIG_IGN);  // what loading some GStreamer plugins does
    struct sigaction other {};
    other.sa_handler = otherHandler;
    // `mine` has no flags, so this shows whether the whole action comes back and not just the
    // handler.
    other.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &other, nullptr);
    // Proves the change took effect inside the work, so the later checks see a restoration and not
    // a refused change.
    EXPECT_EQ(currentSigpipeHandler(), SIG_IGN);
  });

  EXPECT_EQ(currentSigpipeHandler(), &customHandler);
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &customHandler);
  EXPECT_EQ(now.sa_flags & SA_RESTART, 0);
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, usr2.sa_handler);
}

}  // namespace

/*
 * Installs its own SIGPIPE handler, runs the GIO initialisation, creates a real socket and checks
 * that the handler is still in place.
 */
#include "platform/desktop/glib_signals/glib_signals.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

void customHandler(int) {}

TEST(GlibSignals, SocketInitialisationKeepsTheSigpipeHandler) {
  struct sigaction mine {};
  mine.sa_handler = customHandler;
  // Must come before the initialisation, which puts back whatever action it finds.
  sigaction(SIGPIPE, &mine, nullptr);

  layer::desktop::initialiseGioKeepingSignalHandlers();
  // A later GIO socket use finds the class initialised and changes nothing.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  if (socket) g_object_unref(socket);

  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &customHandler);
}

}  // namespace

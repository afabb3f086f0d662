// Process-wide D-Bus connections to the system and the session bus, for the
// desktop services (inhibitor locks, screen saver, notifications).
//
//   GDBusConnectionPtr bus = layer::desktop::busConnection(G_BUS_TYPE_SESSION);
//   if (!bus) return;  // no bus: the service is simply not there
//   g_dbus_connection_call_sync(bus.get(), ...);
//
// The addresses come from the standard environment variables
// (DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS) as GIO reads them.
// Unlike GIO's shared bus singletons, these connections never end the process
// when the bus goes away (GIO's default raises SIGTERM, which would take the
// JVM down): a closed connection is replaced by a new one on the next call.
// Connections are kept open, because some services (the screen saver) drop
// what a client holds when its connection closes.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace layer::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};
using GDBusConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;

// A new reference to the connection to `bus` (G_BUS_TYPE_SYSTEM or
// G_BUS_TYPE_SESSION), opening it when needed; null when the bus cannot be
// reached. Thread-safe.
GDBusConnectionPtr busConnection(GBusType bus);

// How long a call to a desktop service may take before it counts as refused.
inline constexpr int kDesktopServiceTimeoutMilliseconds = 5000;

}  // namespace layer::desktop

namespace layer::desktop {

// GIO itself opens its shared session-bus connection for some calls (after
// launching an application it announces the launch on the session bus), and
// that connection ends the process with SIGTERM when the bus goes away. This
// opens it, turns that off and keeps it open (a closed one is replaced on the
// next call); call it before such GIO calls. Cheap while the bus is there.
void keepSharedSessionBusFromEndingTheProcess();

}  // namespace layer::desktop

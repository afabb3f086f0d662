#include "platform/desktop/dbus_connection/dbus_connection.h"

#include <mutex>
#include <string>

namespace layer::desktop {

namespace {

// The bus address by the usual D-Bus rules, without GIO's last
// resort for the session bus (starting dbus-launch, which would put a bus of
// our own into the user's session).
std::string busAddress(GBusType bus) {
  const char* variable = bus == G_BUS_TYPE_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
  const char* address = g_getenv(variable);
  if (address != nullptr && *address != '\0') return address;
  if (bus == G_BUS_TYPE_SYSTEM) return "unix:path=/var/run/dbus/system_bus_socket";
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  std::string socket = std::string(runtime) + "/bus";
  if (!g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return {};
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}

GDBusConnection* openConnection(GBusType bus) {
  std::string address = busAddress(bus);
  if (address.empty()) return nullptr;
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace

GDBusConnectionPtr busConnection(GBusType bus) {
  static std::mutex mutex;
  static GDBusConnection* system = nullptr;
  static GDBusConnection* session = nullptr;
  GDBusConnection** slot = bus == G_BUS_TYPE_SYSTEM ? &system : bus == G_BUS_TYPE_SESSION ? &session : nullptr;
  if (slot == nullptr) return nullptr;

  std::lock_guard<std::mutex> lock(mutex);
  if (*slot != nullptr && g_dbus_connection_is_closed(*slot)) {
    g_object_unref(*slot);
    *slot = nullptr;
  }
  if (*slot == nullptr) *slot = openConnection(bus);
  return GDBusConnectionPtr(*slot ? G_DBUS_CONNECTION(g_object_ref(*slot)) : nullptr);
}

}  // namespace layer::desktop

namespace layer::desktop {

void keepSharedSessionBusFromEndingTheProcess() {
  static std::mutex mutex;
  // GIO keeps its singleton only as a weak reference: one that nobody holds is
  // made anew, with exit-on-close set again. Holding it keeps it tamed.
  static GDBusConnection* kept = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (kept != nullptr && !g_dbus_connection_is_closed(kept)) return;
  if (kept != nullptr) g_object_unref(kept);  // its bus went away; GIO will make a new one
  kept = nullptr;
  // Only when an address is known: GIO would otherwise try to start a bus of
  // its own (autolaunch), which is not ours to do.
  if (busAddress(G_BUS_TYPE_SESSION).empty()) return;
  kept = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (kept != nullptr) g_dbus_connection_set_exit_on_close(kept, FALSE);
}

}  // namespace layer::desktop

#include "platform/desktop/dbus_connection/dbus_connection.h"

#include <mutex>

namespace layer::desktop {

namespace {

GDBusConnection* openConnection(GBusType bus) {
  gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
  g_free(address);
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

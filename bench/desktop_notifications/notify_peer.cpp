// The peer of the notification benchmark: a plain GDBus client that sends N
// Notify calls on one connection at once, the way a program with no queue of
// its own would, and waits for every reply.
// usage: notify_peer PREFIX N
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Outstanding {
  int left;
  GMainLoop* loop;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notify_peer PREFIX N\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "notify_peer: %s\n", error->message);
    return 1;
  }
  Outstanding outstanding{count, g_main_loop_new(nullptr, FALSE)};
  for (int i = 0; i < count; i++) {
    const std::string summary = std::string(argv[1]) + " " + std::to_string(i);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify", g_variant_new("(susssasa{sv}i)", "notify_peer", 0u, "", summary.c_str(), "x", &actions, nullptr, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* state = static_cast<Outstanding*>(data);
          GError* failure = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (reply != nullptr) g_variant_unref(reply);
          if (failure != nullptr) {
            std::fprintf(stderr, "notify_peer: %s\n", failure->message);
            g_error_free(failure);
          }
          if (--state->left == 0) g_main_loop_quit(state->loop);
        },
        &outstanding);
  }
  if (count > 0) g_main_loop_run(outstanding.loop);
  g_main_loop_unref(outstanding.loop);
  g_object_unref(bus);
  return 0;
}

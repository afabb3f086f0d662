#include "platform/desktop/glib_signals/glib_signals.h"

#include <gio/gio.h>
#include <signal.h>

#include <mutex>

namespace layer::desktop {

void initialiseGioKeepingSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The JVM's -Xcheck:jni watcher compares the handler every 50 ms, so the
    // moment between GLib's signal() and ours must be short: everything the
    // socket class sets up after its signal() call (its property types, the
    // interfaces it implements) is initialised beforehand.
    for (GType type : {G_TYPE_SOCKET_FAMILY, G_TYPE_SOCKET_TYPE, G_TYPE_SOCKET_PROTOCOL}) {
      g_type_class_unref(g_type_class_ref(type));
    }
    g_type_ensure(G_TYPE_SOCKET_ADDRESS);
    g_type_ensure(G_TYPE_INITABLE);
    g_type_ensure(G_TYPE_DATAGRAM_BASED);
    g_type_ensure(G_TYPE_CREDENTIALS);
    struct sigaction saved {};
    sigaction(SIGPIPE, nullptr, &saved);
    g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
    sigaction(SIGPIPE, &saved, nullptr);
  });
}

}  // namespace layer::desktop

#include "platform/desktop/glib_signals/glib_signals.h"

#include <gio/gio.h>
#include <signal.h>

#include <mutex>

namespace layer::desktop {

void initialiseGioKeepingSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction saved {};
    sigaction(SIGPIPE, nullptr, &saved);
    g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
    sigaction(SIGPIPE, &saved, nullptr);
  });
}

}  // namespace layer::desktop

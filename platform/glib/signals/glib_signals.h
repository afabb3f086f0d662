// GIO changes the process's SIGPIPE action to "ignore" the first time its
// socket class is initialised, which any D-Bus or launching call can trigger.
// Inside a JVM that replaces the JVM's own handler (and -Xcheck:jni reports
// it). Calling this once, early (JNI_OnLoad), runs that initialisation on a
// short-lived thread of its own whose seccomp filter makes GLib's change of
// SIGPIPE fail, so the handler never changes, not even for a moment; later GIO
// calls find the class initialised and leave signals alone. Where seccomp is
// not available it saves the action and puts it back right after.
//
//   JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
//     layer::desktop::initialiseGioKeepingSignalHandlers();
//     return JNI_VERSION_1_8;
//   }
#pragma once

#include <functional>

namespace layer::desktop {

// Thread-safe and idempotent.
void initialiseGioKeepingSignalHandlers();

// Whether a thread of this process can make changes of SIGPIPE fail (seccomp
// there, and binding), which is what keeps the handler from changing even for
// a moment.
bool sigpipeChangesCanBeRefused();

// Runs `work` and then puts back every signal action that changed while it
// ran, for a one-time set-up that loads code of others into this process:
// GStreamer scans its plugins inside the process where it cannot start its
// scanner program (under a user-mode emulator, or GST_REGISTRY_FORK=no), and
// loading some plugins' libraries sets SIGPIPE to "ignore". The change is
// visible until `work` returns.
//
//   layer::desktop::runPuttingBackSignalActions([] { gst_init_check(...); });
void runPuttingBackSignalActions(const std::function<void()>& work);

}  // namespace layer::desktop

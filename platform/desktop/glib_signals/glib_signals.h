// GIO changes the process's SIGPIPE action to "ignore" the first time its
// socket class is initialised, which any D-Bus or launching call can trigger.
// Inside a JVM that replaces the JVM's own handler. Calling this once, early
// (JNI_OnLoad), runs that initialisation between saving the current SIGPIPE
// action and putting it back, so later GIO calls leave signals alone.
//
//   JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
//     layer::desktop::initialiseGioKeepingSignalHandlers();
//     return JNI_VERSION_1_8;
//   }
#pragma once

namespace layer::desktop {

// Thread-safe and idempotent.
void initialiseGioKeepingSignalHandlers();

}  // namespace layer::desktop

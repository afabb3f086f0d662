// Library start-up: GIO is prepared before any desktop service uses it, so
// that it never replaces the JVM's SIGPIPE handler later.
#include <jni.h>

#include "platform/glib/signals/glib_signals.h"

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  layer::desktop::initialiseGioKeepingSignalHandlers();
  return JNI_VERSION_1_8;
}

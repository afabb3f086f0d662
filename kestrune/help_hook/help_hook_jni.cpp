// HelpHook.showHelp: posts the application's help action to the main queue
// and returns at once.
#include <jni.h>

#include "com_brindlex_core_osx_HelpHook.h"
#include "platform/desktop/help/help.h"

JNIEXPORT void JNICALL Java_com_brindlex_core_osx_HelpHook_showHelp(JNIEnv*, jclass) { layer::desktop::showHelp(); }

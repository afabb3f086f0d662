// ProcessInfo: process activities. The handle is the activity token's
// address, carrying the one reference taken at the beginning; the end gives
// it back.
#include <jni.h>

#include "com_brindlex_core_osx_ProcessInfo.h"
#include "common/jni/utf16.h"
#include "platform/desktop/process_info/process_info.h"

using layer::desktop::ActivityToken;
using layer::desktop::ProcessInfo;

JNIEXPORT jlong JNICALL Java_com_brindlex_core_osx_ProcessInfo_nativeBeginActivityWithOptions(JNIEnv* env, jclass,
                                                                                              jlong options,
                                                                                              jstring reason) {
  ActivityToken* token = ProcessInfo::processInfo().beginActivity(static_cast<NSActivityOptions>(options),
                                                                  layer::jni::stringToUtf8(env, reason));
  return static_cast<jlong>(reinterpret_cast<intptr_t>(token));
}

JNIEXPORT void JNICALL Java_com_brindlex_core_osx_ProcessInfo_nativeEndActivity(JNIEnv*, jclass, jlong handle) {
  const auto* token = reinterpret_cast<const ActivityToken*>(static_cast<intptr_t>(handle));
  // A handle that is not an activity in force (0, never begun, ended before)
  // is left alone rather than released twice.
  if (ProcessInfo::processInfo().endActivity(token)) CFRelease(token);
}

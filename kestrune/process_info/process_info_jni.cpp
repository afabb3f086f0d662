// ProcessInfo: process activities. The handle is the activity's number, which
// no later activity of the process gets, so a handle ended twice (or any
// other stale handle) ends nothing. The activity in force carries the one
// reference to its token taken at the beginning; the end gives it back.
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
  return static_cast<jlong>(token->number());
}

JNIEXPORT void JNICALL Java_com_brindlex_core_osx_ProcessInfo_nativeEndActivity(JNIEnv*, jclass, jlong handle) {
  // A handle that names no activity in force (0, never begun, ended before)
  // gets null and is left alone.
  CFRelease(ProcessInfo::processInfo().endActivityNumbered(static_cast<uint64_t>(handle)));
}

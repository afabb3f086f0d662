// OperatingSystemOSX: the calling thread's priority, the applications that can
// open a file (the default one first), and opening a file with one of them.
#include <jni.h>

#include <memory>
#include <optional>

#include "com_brindlex_core_OperatingSystemOSX.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/utf16.h"
#include "common/unicode/utf.h"
#include "kestrune/operating_system/application_order.h"
#include "platform/desktop/thread_priority/thread_priority.h"
#include "platform/desktop/workspace/workspace.h"
#include "platform/foundation/core_foundation/ns_url.h"

namespace {

using layer::jni::ScopedLocalRef;

// Lets a unique_ptr own a CFURL reference. unique_ptr skips its deleter for null, so CFRelease is
// not reached when no URL could be made.
struct CFReleaser {
  void operator()(CFTypeRef object) const noexcept { CFRelease(object); }
};

// A String[] of the URLs, each passed to Java as UTF-16.
jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& urls) {
  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass) return nullptr;
  ScopedLocalRef<jstring> empty(env, env->NewStringUTF(""));
  if (!empty) return nullptr;
  ScopedLocalRef<jobjectArray> array(
      env, env->NewObjectArray(static_cast<jsize>(urls.size()), stringClass.get(), empty.get()));
  if (!array) return nullptr;
  jsize index = 0;
  for (const std::string& url : urls) {
    // NewString takes UTF-16 with a length. NewStringUTF would expect modified UTF-8, which writes
    // characters beyond U+FFFF differently from standard UTF-8.
    std::u16string units = layer::unicode::utf8ToUtf16(url);
    // Freed at the end of each turn, so a long list does not pile up local references.
    ScopedLocalRef<jstring> text(
        env, env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size())));
    if (!text) return nullptr;  // OutOfMemoryError pending
    env->SetObjectArrayElement(array.get(), index++, text.get());
  }
  // Gives up ownership so that the reference outlives the wrapper; the failure return inside the
  // loop lets the wrapper delete the array instead.
  return array.release();
}

}  // namespace

JNIEXPORT void JNICALL Java_com_brindlex_core_OperatingSystemOSX_setThreadPriority(JNIEnv*, jclass, jfloat priority) {
  layer::desktop::setThreadPriority(static_cast<double>(priority));
}

JNIEXPORT jobjectArray JNICALL Java_com_brindlex_core_OperatingSystemOSX_getExternalApplications(JNIEnv* env, jclass,
                                                                                                 jstring urlString) {
  std::vector<std::string> applications;
  std::unique_ptr<const __CFURL, CFReleaser> url(
      layer::foundation::URLWithString(layer::jni::stringToUtf8(env, urlString)));
  // Without a URL the list stays empty and Java gets an array of length 0, not null; null is left
  // for a failure inside newStringArray.
  if (url) {
    // The default is looked up separately and may not be among the candidates; with two or more of
    // them it is then added at the front.
    applications = kestrune::orderWithDefaultFirst(layer::desktop::applicationURLsForURL(url.get()),
                                                   layer::desktop::defaultApplicationURLForURL(url.get()));
  }
  return newStringArray(env, applications);
}

JNIEXPORT jboolean JNICALL Java_com_brindlex_core_OperatingSystemOSX_openFileWithApplication(JNIEnv* env, jclass,
                                                                                             jstring path,
                                                                                             jstring application) {
  // Answered before either string is converted, so a null argument gives false and the desktop is
  // not asked to open anything.
  if (path == nullptr || application == nullptr) return JNI_FALSE;
  const bool opened = layer::desktop::openFileWithApplication(layer::jni::stringToUtf8(env, path),
                                                              layer::jni::stringToUtf8(env, application));
  return opened ? JNI_TRUE : JNI_FALSE;
}

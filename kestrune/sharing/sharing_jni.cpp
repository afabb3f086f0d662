// SocialOSX: sharing a text through the desktop's sharing services. The only
// functions of the library that turn a platform exception into a Java one.
#include <jni.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "com_brindlex_core_social_SocialOSX.h"
#include "common/jni/java_native_foundation.h"
#include "common/jni/throw.h"
#include "platform/desktop/sharing/sharing_service.h"

namespace {

using layer::desktop::SharingItems;
using layer::desktop::SharingService;

// Java's service numbers; any other number, negative ones included, is none.
const char* const kServiceNames[] = {
    layer::desktop::NSSharingServiceNamePostOnTwitter,
    layer::desktop::NSSharingServiceNamePostOnFacebook,
    layer::desktop::NSSharingServiceNameComposeEmail,
};

std::unique_ptr<SharingService> serviceFor(jint number) {
  const auto index = static_cast<uint32_t>(number);
  if (index > 2 || kServiceNames[index] == nullptr) return nullptr;
  return SharingService::sharingServiceNamed(kServiceNames[index]);
}

SharingItems itemsOf(JNIEnv* env, jstring text) {
  return layer::desktop::arrayWithObject(JNFJavaToNSString(env, text));
}

// A C++ exception must not unwind into the JVM: after the bracket is closed it
// reaches the Java caller as a Java exception instead.
void raiseForeignException(JNIEnv* env, std::exception_ptr thrown) noexcept {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    layer::jni::throwByNameIfNonePending(env, "java/lang/OutOfMemoryError", "out of native memory while sharing");
  } catch (const std::exception& e) {
    layer::jni::throwByNameIfNonePending(env, "java/lang/RuntimeException", e.what());
  } catch (...) {
    layer::jni::throwByNameIfNonePending(env, "java/lang/RuntimeException", "unknown native failure while sharing");
  }
}

// The bracket every function runs: enter, the work guarded against platform
// exceptions (converted for Java, the answer false), exit when there is a
// token, then the answer.
template <typename Work>
jboolean bracketed(JNIEnv* env, Work work) {
  void* token = JNFNativeMethodEnter();
  jboolean answer = JNI_FALSE;
  std::exception_ptr foreign;
  try {
    answer = work() ? JNI_TRUE : JNI_FALSE;
  } catch (const layer::foundation::Exception& exception) {
    JNFException::throwToJava(env, exception);
    answer = JNI_FALSE;
  } catch (...) {
    foreign = std::current_exception();
  }
  if (token != nullptr) JNFNativeMethodExit(token);
  if (foreign) raiseForeignException(env, foreign);
  return answer;
}

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_brindlex_core_social_SocialOSX_isConfigured(JNIEnv* env, jclass, jint service) {
  return bracketed(env, [&] {
    std::unique_ptr<SharingService> sharing = serviceFor(service);
    return sharing != nullptr && sharing->canPerformWithItems(nullptr);
  });
}

JNIEXPORT jboolean JNICALL Java_com_brindlex_core_social_SocialOSX_canShare(JNIEnv* env, jclass, jint service,
                                                                            jstring text) {
  return bracketed(env, [&] {
    std::unique_ptr<SharingService> sharing = serviceFor(service);
    const SharingItems items = itemsOf(env, text);  // also when there is no service
    return sharing != nullptr && sharing->canPerformWithItems(&items);
  });
}

JNIEXPORT void JNICALL Java_com_brindlex_core_social_SocialOSX_share(JNIEnv* env, jclass, jint service, jstring text) {
  bracketed(env, [&] {
    std::unique_ptr<SharingService> sharing = serviceFor(service);
    const SharingItems items = itemsOf(env, text);
    if (sharing != nullptr) sharing->performWithItems(items);
    return false;
  });
}

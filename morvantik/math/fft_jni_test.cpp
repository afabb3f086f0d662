// NativeFFT.init when no set-up can be made for want of memory: the entry point
// is called on a real JVM, with the layer's allocation hook making the set-up
// fail, and must leave an OutOfMemoryError pending and the process running.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "com_brindlex_morvantik_math_NativeFFT.h"
#include "platform/dsp/vdsp/vdsp.h"

// The JVM uses SIGSEGV itself; under AddressSanitizer it must keep it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0";
}

namespace {

JNIEnv* startJvm() {
  static JNIEnv* env = [] {
    JavaVMOption options[] = {{const_cast<char*>("-Xcheck:jni"), nullptr}, {const_cast<char*>("-Xrs"), nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    JavaVM* vm = nullptr;
    JNIEnv* created = nullptr;
    return JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &args) == JNI_OK ? created : nullptr;
  }();
  return env;
}

std::string pendingMessage(JNIEnv* env, const char* expectedClass) {
  jthrowable pending = env->ExceptionOccurred();
  if (pending == nullptr) return "(nothing pending)";
  env->ExceptionClear();
  jclass expected = env->FindClass(expectedClass);
  if (!env->IsInstanceOf(pending, expected)) return "(another exception)";
  jclass throwable = env->FindClass("java/lang/Throwable");
  auto message = static_cast<jstring>(
      env->CallObjectMethod(pending, env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;")));
  if (env->ExceptionCheck() || message == nullptr) return "(no message)";
  const char* chars = env->GetStringUTFChars(message, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(message, chars);
  return text;
}

TEST(NativeFftInit, SetUpAllocationFailureRaisesOutOfMemoryError) {
  JNIEnv* env = startJvm();
  ASSERT_NE(env, nullptr);
  // -Xcheck:jni reports on standard output; any report is a fault.
  testing::internal::CaptureStdout();

  layer::dsp::failNextFftSetupAllocation();
  EXPECT_EQ(Java_com_brindlex_morvantik_math_NativeFFT_init(env, nullptr, 1024), 0);
  EXPECT_EQ(pendingMessage(env, "java/lang/OutOfMemoryError"),
            "FFT_Setup failed to allocate enough memory for the real FFT.");

  // Only that set-up failed; the next one is made.
  const jlong setup = Java_com_brindlex_morvantik_math_NativeFFT_init(env, nullptr, 1024);
  EXPECT_NE(setup, 0);
  EXPECT_FALSE(env->ExceptionCheck());
  Java_com_brindlex_morvantik_math_NativeFFT_destroy(env, nullptr, setup);

  const std::string jvmOutput = testing::internal::GetCapturedStdout();
  EXPECT_EQ(jvmOutput.find("WARNING"), std::string::npos) << jvmOutput;
}

}  // namespace

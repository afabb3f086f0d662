// The sharing functions called straight from C++ inside a real JVM (started
// here with -Xcheck:jni), so the bracket can be watched from outside: it must
// be closed exactly once on every path.
#include <gtest/gtest.h>
#include <jni.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "com_brindlex_core_social_SocialOSX.h"
#include "common/jni/java_native_foundation.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/utf16.h"

namespace {

namespace fs = std::filesystem;
using layer::jni::ScopedLocalRef;

// Starts the JVM on the first call and hands the same pointer to later ones; a failed start is
// remembered as null too. A JNIEnv is valid only on its own thread, so the tests must run on the
// thread that made the first call.
JNIEnv* javaEnvironment() {
  static JNIEnv* env = [] {
    JavaVMOption options[] = {{const_cast<char*>("-Xcheck:jni"), nullptr}};
    JavaVMInitArgs arguments{JNI_VERSION_1_8, 1, options, JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* created = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &arguments) != JNI_OK)
      return static_cast<JNIEnv*>(nullptr);
    return created;
  }();
  return env;
}

// Gives each test a PATH that holds one fresh folder, so the only openers found there are those
// the test installs, and clears a Java exception left behind.
class SharingBracket : public ::testing::Test {
 protected:
  void SetUp() override {
    env = javaEnvironment();
    ASSERT_NE(env, nullptr) << "no JVM";
    std::string pattern = (fs::temp_directory_path() / "bracket.XXXXXX").string();
    folder = mkdtemp(pattern.data());
    savedPath = std::getenv("PATH") ?: "";
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(folder);
    if (env != nullptr) env->ExceptionClear();
  }
  void installOpener(const std::string& name, const std::string& script) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and run.
    std::ofstream(folder / name) << script;
    fs::permissions(folder / name, fs::perms::owner_all);
  }
  // The pending exception's message, cleared; empty when none is pending.
  std::string takePendingMessage() {
    ScopedLocalRef<jthrowable> pending(env, env->ExceptionOccurred());
    if (!pending) return "";
    // Cleared before the lookups below, because FindClass and the method calls may not be made
    // with an exception pending; the local reference keeps the throwable reachable.
    env->ExceptionClear();
    ScopedLocalRef<jclass> runtime(env, env->FindClass("java/lang/RuntimeException"));
    EXPECT_TRUE(env->IsInstanceOf(pending.get(), runtime.get()));
    ScopedLocalRef<jclass> throwable(env, env->FindClass("java/lang/Throwable"));
    jmethodID getMessage = env->GetMethodID(throwable.get(), "getMessage", "()Ljava/lang/String;");
    ScopedLocalRef<jstring> message(env, static_cast<jstring>(env->CallObjectMethod(pending.get(), getMessage)));
    EXPECT_FALSE(env->ExceptionCheck());
    return layer::jni::stringToUtf8(env, message.get());
  }

  JNIEnv* env = nullptr;
  fs::path folder;
  std::string savedPath;
};

// The script is executable but its interpreter does not exist, so starting it fails and share
// takes its exception path with the bracket already entered.
TEST_F(SharingBracket, ClosesOnceWhenTheOpenerCannotStart) {
  installOpener("xdg-email", "#!/nonexistent/interpreter\n");
  ScopedLocalRef<jstring> text(env, env->NewStringUTF("hello"));
  ASSERT_EQ(layer::jni::openNativeMethodBrackets(), 0);
  Java_com_brindlex_core_social_SocialOSX_share(env, nullptr, 2, text.get());
  EXPECT_EQ(layer::jni::openNativeMethodBrackets(), 0);
  const std::string message = takePendingMessage();
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(message.rfind("NSGenericException: cannot start ", 0), 0u) << message;
}

// Service 2 is the e-mail entry. As an unsigned index -1 becomes 4294967295, and 3 lies just past
// the last entry, so neither yields a service. Null text is the one case here that leaves an
// exception pending.
TEST_F(SharingBracket, ClosesOnceOnEveryOtherPath) {
  installOpener("xdg-email", "#!/bin/sh\nexit 0\n");
  ScopedLocalRef<jstring> text(env, env->NewStringUTF("hello"));
  struct Case {
    const char* what;
    std::function<void()> call;
    bool raises;
  } cases[] = {
      {"isConfigured", [&] { EXPECT_TRUE(Java_com_brindlex_core_social_SocialOSX_isConfigured(env, nullptr, 2)); },
       false},
      {"isConfigured without opener",
       [&] { EXPECT_FALSE(Java_com_brindlex_core_social_SocialOSX_isConfigured(env, nullptr, 0)); }, false},
      {"canShare", [&] { EXPECT_TRUE(Java_com_brindlex_core_social_SocialOSX_canShare(env, nullptr, 2, text.get())); },
       false},
      {"canShare, no service",
       [&] { EXPECT_FALSE(Java_com_brindlex_core_social_SocialOSX_canShare(env, nullptr, -1, text.get())); }, false},
      {"canShare, null text",
       [&] { EXPECT_FALSE(Java_com_brindlex_core_social_SocialOSX_canShare(env, nullptr, 2, nullptr)); }, true},
      {"share", [&] { Java_com_brindlex_core_social_SocialOSX_share(env, nullptr, 2, text.get()); }, false},
      {"share, no service", [&] { Java_com_brindlex_core_social_SocialOSX_share(env, nullptr, 3, text.get()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(layer::jni::openNativeMethodBrackets(), 0);
    // Taking the message also clears the exception, so the next case starts with none pending.
    EXPECT_EQ(!takePendingMessage().empty(), c.raises);
  }
}

// The count follows nesting: two enters give 2, two exits give 0, and the exit with null leaves it
// there.
TEST(JavaNativeFoundation, TokensCountOpenBrackets) {
  void* outer = JNFNativeMethodEnter();
  void* inner = JNFNativeMethodEnter();
  EXPECT_EQ(layer::jni::openNativeMethodBrackets(), 2);
  JNFNativeMethodExit(inner);
  JNFNativeMethodExit(outer);
  JNFNativeMethodExit(nullptr);
  EXPECT_EQ(layer::jni::openNativeMethodBrackets(), 0);
}

}  // namespace

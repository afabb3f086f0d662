// SpellCheckerOSX: the next misspelt word of a text and the guesses for a word,
// through the process-wide spell checker. Positions are UTF-16 units on both
// sides. Failures show in the results only: {-1, 0} or an empty array.
#include <jni.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "com_brindlex_core_lang_SpellCheckerOSX.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/scoped_string_chars.h"
#include "common/jni/utf16.h"
#include "platform/desktop/spell_checker/spell_checker.h"

namespace {

using layer::desktop::SpellChecker;
using layer::jni::ScopedLocalRef;
using layer::jni::ScopedStringChars;

// The checker's own copy of the text; the Java characters are given back at once.
std::u16string copyText(JNIEnv* env, jstring text) {
  ScopedStringChars chars(env, text);
  std::u16string copy(chars.view());
  chars.release();
  return copy;
}

std::optional<std::string> languageName(JNIEnv* env, jstring language) {
  if (language == nullptr) return std::nullopt;
  return layer::jni::stringToUtf8(env, language);
}

// The low 32 bits, so NSNotFound reads as -1 in Java.
jint low32(NSUInteger value) { return static_cast<jint>(static_cast<uint32_t>(value)); }

}  // namespace

JNIEXPORT jintArray JNICALL Java_com_brindlex_core_lang_SpellCheckerOSX_nativeCheck(JNIEnv* env, jclass, jstring text,
                                                                                    jint start, jstring language) {
  const std::u16string units = copyText(env, text);
  const std::optional<std::string> name = languageName(env, language);
  if (env->ExceptionCheck()) return nullptr;  // out of memory while taking the strings

  NSRange range{static_cast<NSUInteger>(NSNotFound), 0};
  try {
    NSInteger wordCount = 0;
    range = SpellChecker::shared().checkSpelling(units, static_cast<NSInteger>(start), name, false, 0, &wordCount);
  } catch (const std::exception&) {
    // No word boundaries or no memory: reported as "nothing misspelt".
  }

  jintArray result = env->NewIntArray(2);
  if (result == nullptr) return nullptr;
  const jint values[2] = {low32(range.location), low32(range.length)};
  env->SetIntArrayRegion(result, 0, 2, values);
  return result;
}

JNIEXPORT jobjectArray JNICALL Java_com_brindlex_core_lang_SpellCheckerOSX_nativeGuesses(JNIEnv* env, jclass,
                                                                                         jstring text, jint location,
                                                                                         jint length,
                                                                                         jstring language) {
  const std::u16string units = copyText(env, text);
  const std::optional<std::string> name = languageName(env, language);
  if (env->ExceptionCheck()) return nullptr;

  std::vector<std::u16string> guesses;
  try {
    SpellChecker& checker = SpellChecker::shared();
    checker.setLanguage(name);
    // Java ints are sign-extended, as the platform's integers take them.
    const NSRange range{static_cast<NSUInteger>(static_cast<NSInteger>(location)),
                        static_cast<NSUInteger>(static_cast<NSInteger>(length))};
    guesses = checker.guesses(range, units, name, 0);
  } catch (const std::exception&) {
    guesses.clear();
  }

  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass) return nullptr;
  jobjectArray result = env->NewObjectArray(static_cast<jsize>(guesses.size()), stringClass.get(), nullptr);
  if (result == nullptr) return nullptr;
  jsize index = 0;
  for (const std::u16string& guess : guesses) {
    ScopedLocalRef<jstring> element(
        env, env->NewString(reinterpret_cast<const jchar*>(guess.data()), static_cast<jsize>(guess.size())));
    if (!element) {
      env->DeleteLocalRef(result);
      return nullptr;  // OutOfMemoryError pending
    }
    env->SetObjectArrayElement(result, index++, element.get());
  }
  return result;
}

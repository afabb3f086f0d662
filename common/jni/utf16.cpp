#include "common/jni/utf16.h"

#include "common/jni/scoped_string_chars.h"
#include "common/unicode/utf.h"

namespace layer::jni {

std::string stringToUtf8(JNIEnv* env, jstring string) {
  ScopedStringChars chars(env, string);
  return unicode::utf16ToUtf8(chars.view());
}

jstring newStringFromUtf8(JNIEnv* env, std::string_view utf8) {
  std::u16string units = unicode::utf8ToUtf16(utf8);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace layer::jni

/*
 * Carries text between Java strings and UTF-8 by way of UTF-16 units, and builds the modified form
 * from those same units, so invalid bytes are already U+FFFD when it encodes.
 */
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

std::string modifiedUtf8FromUtf8(std::string_view utf8) {
  std::string encoded;
  encoded.reserve(utf8.size() + 8);
  for (char16_t unit : unicode::utf8ToUtf16(utf8)) {
    // Units are encoded singly, surrogates included: U+1F3B5 is D83C DFB5 and becomes ED A0 BC ED
    // BE B5. NUL fails this test and falls to the two-byte branch.
    if (unit != 0 && unit < 0x80) {
      encoded += static_cast<char>(unit);
    } else if (unit < 0x800) {
      encoded += static_cast<char>(0xC0 | (unit >> 6));
      encoded += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      encoded += static_cast<char>(0xE0 | (unit >> 12));
      encoded += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      encoded += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return encoded;
}

}  // namespace layer::jni

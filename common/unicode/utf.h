// UTF-16 <-> UTF-8 conversion. Text from Java is UTF-16 and may hold unpaired
// surrogates; those become U+FFFD in UTF-8, and invalid UTF-8 becomes U+FFFD in
// UTF-16, so no input turns silently into undefined bytes. No JNI, no platform.
//
//   std::string path = layer::unicode::utf16ToUtf8(u"/tmp/\u00e9t\u00e9.wav");
#pragma once

#include <string>
#include <string_view>

namespace layer::unicode {

std::string utf16ToUtf8(std::u16string_view units);
std::u16string utf8ToUtf16(std::string_view utf8);

}  // namespace layer::unicode

// NSURL's URLWithString: as the current desktop platform parses it. Text as
// people and Java write it (File.toURI() leaves "ü" and "𝄞" as they are, a
// hand-written URL may hold a space) becomes a URL: every character that may
// not stand in a URL is percent-encoded as UTF-8 first, escapes already there
// stay, and the result must then be an absolute URL as CFURLCreateWithString
// requires. CFURLCreateWithString itself stays strict.
//
//   CFURLRef url = layer::foundation::URLWithString("file:/music/Grün.mp3");
//   // urlText(url) == "file:/music/Gr%C3%BCn.mp3"
//   CFRelease(url);
#pragma once

#include <string>

#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::foundation {

// A new URL (the caller releases it), or null when the text is still not an
// absolute URL after encoding (no scheme, an empty or invalid one).
CFURLRef URLWithString(CFStringRef string);
// The same from UTF-8 text.
CFURLRef URLWithString(const std::string& utf8Text);

}  // namespace layer::foundation

// Applications for a file, and opening a file with one: what Launch Services
// and NSWorkspace answer, taken from the desktop's own records through GIO.
// An application is its `.desktop` file (the freedesktop desktop entry), and
// its URL is that file's URL; which applications open which content types
// comes from their MimeType lines and the user's and system's mimeapps.list.
//
//   CFURLRef song = layer::foundation::createURL("file:///home/me/take.flac");
//   std::optional<std::string> app = defaultApplicationURLForURL(song);   // "file:///usr/share/applications/x.desktop"
//   std::vector<std::string> all = applicationURLsForURL(song);
//   bool opened = openFileWithApplication("/home/me/take.flac", "org.example.Player");
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::desktop {

// The content type GIO gives the item at `url`: for a file URL the type of the
// file (sniffed when it exists, guessed from its name when not); for another
// URL, the handler type of its scheme ("x-scheme-handler/https").
std::optional<std::string> contentTypeForURL(CFURLRef url);

// LSGetApplicationForURL: the URL of the default application, if any.
std::optional<std::string> defaultApplicationURLForURL(CFURLRef url);

// LSCopyApplicationURLsForURL: every application registered for the item, in
// the order GIO ranks them (the user's explicit associations first).
std::vector<std::string> applicationURLsForURL(CFURLRef url);

// NSWorkspace openFile:withApplication:. `application` is a desktop file ID
// ("org.example.Player" or "org.example.Player.desktop"), the path of a
// `.desktop` file, an application's name ("Example Player", any case) or its
// command ("example-player"), or the path of an executable. The file goes to
// the application as one argument; no shell is involved, so no character of
// the path means anything but itself. True when the application was started
// with the file; false when the file does not exist, no application matches or
// it could not be started.
bool openFileWithApplication(const std::string& path, const std::string& application);

// Opens `url` (a file or folder URL, or any other) with the desktop's default
// handler for it. True when a handler was started.
bool openURLWithDefaultApplication(const std::string& url);

}  // namespace layer::desktop

// NSApplication's showHelp: for an application bundle. The help book is a
// folder in the bundle's resources named by the Info.plist key
// CFBundleHelpBookFolder: Contents/Resources/<language>.lproj/<folder> for
// the user's languages first, then Contents/Resources/<folder>. It opens at
// its index.html (or index.htm) when it has one, otherwise as a folder, with
// the desktop's default handler. An application without a help book opens
// nothing.
//
//   layer::desktop::showHelp();   // from any thread; returns at once
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/bundle/bundle.h"

namespace layer::desktop {

// The file or folder the help of `bundle` opens at; nothing when the bundle
// names no help book folder or the folder is not there.
std::optional<std::string> helpBookPath(const layer::foundation::Bundle& bundle);

// The help action: opens the help of `bundle`. False when there is none or no
// handler could be started.
bool openHelpBook(const layer::foundation::Bundle& bundle);

// Posts the help action for `bundle` to the main queue and returns without
// waiting for it.
void showHelp(const layer::foundation::Bundle& bundle);
// The same for the main bundle, the one that holds the running program.
void showHelp();

}  // namespace layer::desktop

// Text made safe to write to a terminal: the characters a terminal acts on
// (C0 controls but line feed and tab, DEL, C1 controls, bytes that are no
// UTF-8) are written out as escapes, so a message read from a file cannot move
// the cursor, change colours, set the window title or rewrite the screen.
//
//   fprintf(stderr, "%s\n", escapingTerminalControls(reason).c_str());
//   // "\x1B[2J" arrives as the eight characters \x1B[2J
#pragma once

#include <string>
#include <string_view>

namespace layer::desktop {

// C0 controls, DEL and stray bytes as "\xHH", C1 controls as "\u0080".."\u009F";
// a backslash stays as it is.
std::string escapingTerminalControls(std::string_view text);

}  // namespace layer::desktop

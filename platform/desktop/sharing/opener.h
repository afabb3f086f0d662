// Starting a desktop opener program (xdg-email, xdg-open) with an argument
// vector: no shell ever sees the arguments, the program's standard input is
// /dev/null and no descriptor of this process leaks into it.
//
//   if (auto path = findExecutable("xdg-open")) handOff(*path, {*path, "https://example.org/"});
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace layer::desktop {

// The first executable file of that name on PATH, when that is an absolute
// path: a program is never taken from whatever the working directory happens
// to be. Nothing when PATH is unset.
std::optional<std::string> findExecutable(const std::string& name);

// How long handOff waits for the opener to say how the hand-off went.
inline constexpr std::chrono::milliseconds kHandOffWait{5000};

// Starts `path` with `arguments` (arguments[0] included) and waits for it to
// end, kHandOffWait at most. An opener ends as soon as it has handed over, or
// failed to; one still running after the wait is itself showing what it
// opened (a mail composer or browser it started in the foreground) and is left
// to run, reaped by a thread of its own when it ends. Throws
// layer::foundation::Exception (NSGenericException) when it cannot be
// started (missing, not executable, a broken interpreter line, an argument
// list too long, no processes left) or ends within the wait with a failure (an
// exit status other than 0, or a signal).
void handOff(const std::string& path, const std::vector<std::string>& arguments,
             std::chrono::milliseconds wait = kHandOffWait);

}  // namespace layer::desktop

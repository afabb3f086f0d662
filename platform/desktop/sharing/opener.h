// Starting a desktop opener program (xdg-email, xdg-open) with an argument
// vector: no shell ever sees the arguments, the program's standard input is
// /dev/null, no descriptor of this process leaks into it, and nobody waits for
// it (an opener may stay as long as the window it opened).
//
//   if (auto path = findExecutable("xdg-open")) spawnDetached(*path, {*path, "https://example.org/"});
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace layer::desktop {

// The first executable file of that name on PATH, when that is an absolute
// path: a program is never taken from whatever the working directory happens
// to be. Nothing when PATH is unset.
std::optional<std::string> findExecutable(const std::string& name);

// Starts `path` with `arguments` (arguments[0] included) and returns once it
// has started. Throws layer::foundation::Exception when it cannot be started
// (missing, not executable, a broken interpreter line, no processes left).
void spawnDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace layer::desktop

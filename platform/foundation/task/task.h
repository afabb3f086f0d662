// Running another program: found on the PATH, started with an argument vector
// (never through a shell, so no character of an argument is interpreted),
// inheriting the environment and the standard streams, and waited for.
//
//   if (auto tool = executableInPath("zenity"))
//     std::optional<int> status = runTaskAndWait(*tool, {"zenity", "--error", "--text=" + message});
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layer::foundation {

// The first executable regular file called `name` in the folders of $PATH
// (empty entries meaning the current folder, as the shell has it); nullopt
// when there is none or PATH is unset. A name holding "/" is not searched for.
std::optional<std::string> executableInPath(std::string_view name);

// Starts the program at `executablePath` with `arguments` as its whole
// argument vector (arguments[0] is its name) and waits for it to end. Returns
// its exit status; nullopt when it could not be started or was ended by a
// signal.
std::optional<int> runTaskAndWait(const std::string& executablePath, const std::vector<std::string>& arguments);

}  // namespace layer::foundation

// Starting a program again with administrator rights, through pkexec (polkit
// asks the user to authenticate). The program runs in the background with its
// standard streams on the null device, so the call returns as soon as it has
// been started. Its path travels as an argument of the shell, never as part of
// the script text, so no character of it is interpreted:
//
//   pkexec /bin/sh -c 'exec "$1" >/dev/null 2>&1 </dev/null &' sh PATH
//
//   if (relaunchWithAdministratorRights(executable)) return 0;  // the new process does the work
#pragma once

#include <string>
#include <vector>

namespace layer::desktop {

// The argument vector given to pkexec (its own name first).
std::vector<std::string> privilegedRelaunchArguments(const std::string& executablePath);

// Runs pkexec from the PATH as above and waits for it. True when pkexec ended
// with status 0 (the program was started); false when pkexec is missing, the
// user refused, or anything else failed.
bool relaunchWithAdministratorRights(const std::string& executablePath);

}  // namespace layer::desktop

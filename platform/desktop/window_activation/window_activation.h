// Brings this process forward on the desktop, as the platform does for an
// application whose notification the user clicked: the window manager is asked
// to activate the process's top-level window (EWMH _NET_ACTIVE_WINDOW).
//
//   activateProcessWindow(token);   // token: the notification server's, if it gave one
//
// The window is one the window manager manages (_NET_CLIENT_LIST_STACKING, or
// _NET_CLIENT_LIST) whose _NET_WM_PID is this process's and whose
// WM_CLIENT_MACHINE is this host's name, as EWMH requires the two to be read
// together; a normal window or a dialog (no type counts as normal). Of several,
// the topmost one that is not minimised, else the topmost minimised one, which
// the window manager restores: the window the user last had in front.
//
// The request is an application's (source indication 1) following a user
// action, so it carries that action's time: the one in the activation token
// ("..._TIME<time>", the X11 startup notification form), else the X server's
// time at the moment the server reported the click. A token is also set as the
// window's _NET_STARTUP_ID, and the startup sequence it names is ended
// ("remove"), as a launched program does once it shows.
//
// libxcb is opened at run time, on the first activation with a display
// (DISPLAY); without one, without the library or without an EWMH window manager
// nothing happens. Any thread may call at any time; calls run one at a time,
// each on a connection of its own that it closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace layer::desktop {

enum class WindowActivation {
  activated,        // the request went to the window manager
  noDisplay,        // no DISPLAY, no libxcb, or the display refused the connection
  noWindowManager,  // no EWMH window manager that supports _NET_ACTIVE_WINDOW
  noWindow,         // no managed top-level window of this process
};

WindowActivation activateProcessWindow(const std::optional<std::string>& activationToken);

// The user action's time in an X11 startup notification id ("..._TIME<decimal>"
// at its end), when it has one that fits an X timestamp.
std::optional<uint32_t> activationTokenTime(std::string_view token);

// The startup notification message that ends the sequence `token` names:
// "remove: ID=<token>" with the value quoted and escaped, NUL-terminated.
std::string startupRemoveMessage(std::string_view token);

}  // namespace layer::desktop

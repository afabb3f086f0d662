#!/usr/bin/python3
"""Stand-ins for the desktop services that process activities use, for tests
on private buses (see desktop-session):

- org.freedesktop.login1 on the system bus: Manager.Inhibit hands out an
  inhibitor lock as the read end's partner of a pipe, as logind does with its
  FIFOs, and the lock is held for as long as any copy of that descriptor is
  open. Manager.ListInhibitors lists the locks still held. A reason of
  "refuse" is refused with org.freedesktop.DBus.Error.AccessDenied.
- org.freedesktop.ScreenSaver on the session bus: Inhibit returns a cookie,
  UnInhibit gives it back; com.brindlex.testing.ScreenSaver.ListInhibitors
  lists the cookies still held with their application and reason. A reason
  of "refuse" is refused the same way.

Prints "ready" once both names are owned.
"""
import os
import select
import sys

import dbus
import dbus.bus
import dbus.exceptions
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ACCESS_DENIED = "org.freedesktop.DBus.Error.AccessDenied"


def refuse(why):
    if why == "refuse":
        raise dbus.exceptions.DBusException("refused by the stand-in", name=ACCESS_DENIED)


class LoginManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.locks = []  # (what, who, why, mode, read end of the pipe)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        refuse(why)
        read_end, write_end = os.pipe()
        self.locks.append((what, who, why, mode, read_end))
        lock = dbus.types.UnixFd(write_end)  # holds its own copy
        os.close(write_end)
        return lock

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="", out_signature="a(ssssuu)")
    def ListInhibitors(self):
        held = []
        for lock in self.locks:
            poller = select.poll()
            poller.register(lock[4], select.POLLHUP)
            if poller.poll(0):
                os.close(lock[4])  # every copy of the write end is closed: released
            else:
                held.append(lock)
        self.locks = held
        return [(what, who, why, mode, dbus.UInt32(0), dbus.UInt32(0)) for what, who, why, mode, _ in held]


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.cookies = {}
        self.next_cookie = 1

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, application, why):
        refuse(why)
        cookie = self.next_cookie
        self.next_cookie += 1
        self.cookies[cookie] = (application, why)
        return dbus.UInt32(cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.cookies.pop(int(cookie), None)

    @dbus.service.method("com.brindlex.testing.ScreenSaver", in_signature="", out_signature="a(uss)")
    def ListInhibitors(self):
        return [(dbus.UInt32(c), a, w) for c, (a, w) in sorted(self.cookies.items())]


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    system = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    session = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    names = [dbus.service.BusName("org.freedesktop.login1", system),
             dbus.service.BusName("org.freedesktop.ScreenSaver", session)]
    services = [LoginManager(system), ScreenSaver(session)]
    print("ready", flush=True)
    loop = GLib.MainLoop()
    system.call_on_disconnection(lambda _: loop.quit())
    session.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del names, services


if __name__ == "__main__":
    sys.exit(main())

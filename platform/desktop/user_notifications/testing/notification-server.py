#!/usr/bin/python3
"""Stand-in notification server for tests, on the bus in DBUS_SESSION_BUS_ADDRESS.

Serves org.freedesktop.Notifications, appends every call it receives to the
file NOTIFICATION_RECORD as one JSON object a line ({"method": ..., "args": [...]},
with "id": the id it gave for Notify),
and offers a control interface for the tests:
  com.brindlex.testing.NotificationServer.Activate(u id, s action)  emits ActionInvoked
  com.brindlex.testing.NotificationServer.SendToken(u id, s token)  emits ActivationToken
  com.brindlex.testing.NotificationServer.Close(u id, u reason)     emits NotificationClosed
  com.brindlex.testing.NotificationServer.SetReplyDelay(d seconds)  holds Notify replies back
Writes "ready" to standard output once it owns its name.
"""
import json
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="com.brindlex.testing.NotificationServer">
    <method name="Activate"><arg direction="in" type="u"/><arg direction="in" type="s"/></method>
    <method name="Close"><arg direction="in" type="u"/><arg direction="in" type="u"/></method>
    <method name="SendToken"><arg direction="in" type="u"/><arg direction="in" type="s"/></method>
    <method name="SetReplyDelay"><arg direction="in" type="d"/></method>
  </interface>
</node>
"""

record = open(os.environ["NOTIFICATION_RECORD"], "a", encoding="utf-8")
state = {"next_id": 1, "delay": 0.0, "open": set()}


def log(method, args, **extra):
    record.write(json.dumps({"method": method, "args": args, **extra}, ensure_ascii=False) + "\n")
    record.flush()


def emit(connection, name, signature, values):
    connection.emit_signal(None, PATH, NAME, name, GLib.Variant(signature, values))


def on_call(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    if interface == NAME and method != "Notify":
        log(method, list(args))
    if method == "Notify":
        replaces = args[1]
        if replaces and replaces in state["open"]:
            ident = replaces
        else:
            ident = state["next_id"]
            state["next_id"] += 1
        state["open"].add(ident)
        log(method, list(args), id=ident)
        reply = lambda: invocation.return_value(GLib.Variant("(u)", (ident,))) or False
        if state["delay"] > 0:
            GLib.timeout_add(int(state["delay"] * 1000), reply)
        else:
            reply()
    elif method == "CloseNotification":
        invocation.return_value(None)
        if args[0] in state["open"]:
            state["open"].discard(args[0])
            emit(connection, "NotificationClosed", "(uu)", (args[0], 3))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions", "sound"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1.0", "1.2")))
    elif method == "Activate":
        invocation.return_value(None)
        emit(connection, "ActionInvoked", "(us)", args)
    elif method == "SendToken":
        invocation.return_value(None)
        emit(connection, "ActivationToken", "(us)", args)
    elif method == "Close":
        invocation.return_value(None)
        state["open"].discard(args[0])
        emit(connection, "NotificationClosed", "(uu)", args)
    elif method == "SetReplyDelay":
        state["delay"] = args[0]
        invocation.return_value(None)


def main():
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("notification-server: could not own " + NAME, file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    connection.connect("closed", lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()

package com.brindlex.examples.analyser.window;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Hears the desktop's notification server report that the user clicked a
 * notification (its default action). The layer delivers notifications and
 * takes clicked ones off its list, but tells the program nothing, and servers
 * send the click only to the connection that posted the notification, so the
 * window watches for it with dbus-monitor, matching that one signal only. A
 * click counts only when it comes from the current owner of the server's
 * name. Nothing happens where there is no session bus or no dbus-monitor.
 */
final class NotificationClicks implements AutoCloseable {
    private static final String SERVER = "org.freedesktop.Notifications";
    private static final String MONITOR = "/usr/bin/dbus-monitor";
    private static final String GDBUS = "/usr/bin/gdbus";
    private static final Pattern SIGNAL = Pattern.compile(
            "^signal .* sender=(\\S+) -> .* interface=org\\.freedesktop\\.Notifications; member=ActionInvoked$");

    private final Process monitor;

    private NotificationClicks(Process monitor) {
        this.monitor = monitor;
    }

    /** Starts watching; {@code clicked} runs on the watching thread for every click on any notification. */
    static NotificationClicks start(Runnable clicked) {
        String bus = System.getenv("DBUS_SESSION_BUS_ADDRESS");
        String runtime = System.getenv("XDG_RUNTIME_DIR");
        boolean hasBus = (bus != null && !bus.isEmpty()) || (runtime != null && new File(runtime, "bus").exists());
        if (!hasBus || !new File(MONITOR).canExecute()) {
            return new NotificationClicks(null);
        }
        Process p;
        try {
            p = new ProcessBuilder(MONITOR, "--session",
                    "type='signal',interface='" + SERVER + "',member='ActionInvoked'")
                    .redirectErrorStream(true).redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                    .start();
        } catch (IOException e) {
            return new NotificationClicks(null);
        }
        Thread reader = new Thread(() -> read(p, clicked), "analyser-notification-clicks");
        reader.setDaemon(true);
        reader.start();
        return new NotificationClicks(p);
    }

    /**
     * dbus-monitor prints a signal as its header line and one line per
     * argument: "signal ... sender=:1.2 -> destination=:1.5 ... member=ActionInvoked",
     * "   uint32 7", "   string \"default\"".
     */
    private static void read(Process p, Runnable clicked) {
        try (BufferedReader lines = new BufferedReader(new InputStreamReader(p.getInputStream(),
                StandardCharsets.UTF_8))) {
            String sender = null;
            int argument = 0;
            String line;
            while ((line = lines.readLine()) != null) {
                Matcher m = SIGNAL.matcher(line);
                if (m.matches()) {
                    sender = m.group(1);
                    argument = 0;
                    continue;
                }
                if (sender != null && line.startsWith("   ")) {
                    if (++argument == 2 && line.strip().equals("string \"default\"") && sender.equals(serverOwner())) {
                        clicked.run();
                    }
                } else {
                    sender = null;
                }
            }
        } catch (IOException ended) {
            // The monitor has stopped.
        }
    }

    /** The unique name that owns the server's name now, or null. */
    private static String serverOwner() {
        try {
            Process p = new ProcessBuilder(GDBUS, "call", "--session", "--dest", "org.freedesktop.DBus",
                    "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner", SERVER)
                    .redirectErrorStream(true).start();
            String reply = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
            if (p.waitFor() != 0) {
                return null;
            }
            Matcher m = Pattern.compile("^\\('(:[0-9.]+)',\\)$").matcher(reply);
            return m.matches() ? m.group(1) : null;
        } catch (IOException e) {
            return null;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return null;
        }
    }

    @Override
    public void close() {
        if (monitor != null) {
            monitor.destroy();
        }
    }
}

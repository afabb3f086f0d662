package com.brindlex.testing;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The test desktop's notification daemon, whichever gui-desktop-session started (dunst or
 * xfce4-notifyd), read and driven through platform/desktop/testing/notification-daemon.
 */
public final class NotificationDaemon {
    private NotificationDaemon() {}

    /** A notification the daemon took: summary and body as sent, and the text a reader sees in the body. */
    public record Received(String summary, String body, String text) {}

    /** The daemon's name, as the session exports it. */
    public static String name() {
        String name = System.getenv("LAYER_TEST_NOTIFICATION_DAEMON");
        return name == null ? "dunst" : name;
    }

    private static String control(String... arguments) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(
                Path.of(System.getProperty("layer.source.dir"), "platform/desktop/testing/notification-daemon")
                        .toString()));
        command.addAll(List.of(arguments));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (process.waitFor() != 0) {
            throw new IOException("notification-daemon " + String.join(" ", arguments) + ": " + output);
        }
        return output;
    }

    /** Every notification the daemon took whose summary starts with `prefix`, in the order it took them. */
    public static List<Received> received(String prefix) throws IOException, InterruptedException {
        String[] fields = control("received", prefix).split("\0", -1);
        List<Received> received = new ArrayList<>();
        for (int i = 0; i + 2 < fields.length; i += 3) received.add(new Received(fields[i], fields[i + 1], fields[i + 2]));
        return received;
    }

    /** How many notifications are on the screen. */
    public static int displayed() throws IOException, InterruptedException {
        return Integer.parseInt(control("displayed").trim());
    }

    public static void closeAll() throws IOException, InterruptedException {
        control("close-all");
    }

    /** Invokes the default action of the one notification on the screen, as a user does. */
    public static void activate() throws IOException, InterruptedException {
        control("activate");
    }

    /** A condition that may ask the daemon. */
    public interface Condition {
        boolean holds() throws Exception;
    }

    /** Polls until the condition holds, for at most `seconds`. */
    public static void waitFor(Condition condition, double seconds, String what) throws Exception {
        long end = System.nanoTime() + (long) (seconds * 1e9);
        while (!condition.holds()) {
            if (System.nanoTime() > end) throw new AssertionError("timed out waiting for " + what);
            Thread.sleep(20);
        }
    }

    /**
     * The CloseNotification calls made on the session bus from the moment it is made, each as the
     * id it closes. Closed with try-with-resources.
     */
    public static final class CloseCalls implements AutoCloseable {
        private final Process monitor;
        private final LinkedBlockingQueue<Long> closed = new LinkedBlockingQueue<>();

        public CloseCalls() throws IOException {
            monitor = new ProcessBuilder("dbus-monitor", "--session",
                    "type='method_call',interface='org.freedesktop.Notifications',member='CloseNotification'")
                    .redirectError(ProcessBuilder.Redirect.DISCARD).start();
            BufferedReader lines = new BufferedReader(
                    new InputStreamReader(monitor.getInputStream(), StandardCharsets.UTF_8));
            try {
                // The monitor loses its own name once it has become one: from then on it sees every call.
                for (String line; (line = lines.readLine()) != null && !line.contains("member=NameLost"); ) {
                    // its NameAcquired
                }
            } catch (IOException e) {
                monitor.destroy();
                throw e;
            }
            Thread reader = new Thread(() -> {
                try {
                    boolean inClose = false;
                    for (String line; (line = lines.readLine()) != null; ) {
                        if (line.startsWith("method call ")) {
                            inClose = line.contains("member=CloseNotification");
                        } else if (inClose && line.trim().startsWith("uint32 ")) {
                            closed.add(Long.parseLong(line.trim().substring("uint32 ".length())));
                            inClose = false;
                        }
                    }
                } catch (IOException | NumberFormatException e) {
                    // the monitor ended
                }
            }, "CloseNotification monitor");
            reader.setDaemon(true);
            reader.start();
        }

        /** The next id closed, or null when none is within `seconds`. */
        public Long next(double seconds) throws InterruptedException {
            return closed.poll((long) (seconds * 1000), TimeUnit.MILLISECONDS);
        }

        @Override
        public void close() {
            monitor.destroy();
        }
    }
}

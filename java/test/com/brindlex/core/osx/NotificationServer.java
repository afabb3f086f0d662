package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.BooleanSupplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The stand-in notification server on the test's private bus: its record of calls (one JSON
 * object a line) and its control interface, reached with gdbus.
 */
final class NotificationServer {
    private static final Pattern ID = Pattern.compile("\"id\": (\\d+)\\}$");

    private NotificationServer() {}

    static List<String> calls(String method) {
        String record = System.getenv("NOTIFICATION_RECORD");
        if (record == null) {
            fail("NOTIFICATION_RECORD is not set: run this class on the private test bus");
        }
        List<String> calls = new ArrayList<>();
        try {
            for (String line : Files.readAllLines(Path.of(record), StandardCharsets.UTF_8)) {
                if (line.startsWith("{\"method\": \"" + method + "\"")) {
                    calls.add(line);
                }
            }
        } catch (IOException e) {
            throw new AssertionError(e);
        }
        return calls;
    }

    /** The Notify call whose record holds {@code text}, once it has arrived. */
    static String notifyHolding(String text) {
        String[] found = new String[1];
        waitFor(() -> {
            for (String call : calls("Notify")) {
                if (call.contains(text)) {
                    found[0] = call;
                    return true;
                }
            }
            return false;
        }, "a Notify call holding " + text);
        return found[0];
    }

    static long idOf(String notifyCall) {
        Matcher m = ID.matcher(notifyCall);
        if (!m.find()) {
            fail("no id in " + notifyCall);
        }
        return Long.parseLong(m.group(1));
    }

    static boolean closed(long id) {
        return calls("CloseNotification").contains("{\"method\": \"CloseNotification\", \"args\": [" + id + "]}");
    }

    static void control(String method, String... arguments) throws Exception {
        List<String> command = new ArrayList<>(List.of("gdbus", "call", "--session",
                "--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                "--method", "com.brindlex.testing.NotificationServer." + method));
        command.addAll(List.of(arguments));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), output);
    }

    static void waitFor(BooleanSupplier condition, String what) {
        long end = System.nanoTime() + 10_000_000_000L;
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() > end) {
                fail("timed out waiting for " + what);
            }
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        }
    }
}

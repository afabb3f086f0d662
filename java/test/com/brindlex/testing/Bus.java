package com.brindlex.testing;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/** Calls on the private buses that a test's wrapper started, through dbus-send. */
public final class Bus {
    private Bus() {}

    public static String systemAddress() {
        return System.getenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    public static String sessionAddress() {
        return System.getenv("DBUS_SESSION_BUS_ADDRESS");
    }

    /** The printed reply of a method call, for example {@code call(addr, "org.x", "/org/x", "org.x.I.Method")}. */
    public static String call(String address, String destination, String path, String method, String... arguments)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("dbus-send", "--bus=" + address, "--print-reply",
                "--dest=" + destination, path, method));
        command.addAll(List.of(arguments));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (process.waitFor() != 0) throw new IOException("dbus-send failed: " + output);
        return output;
    }
}

package com.brindlex.testing;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The test desktop's notification daemon (dunst, started by gui-desktop-session), read through dunstctl. */
public final class Dunst {
    private Dunst() {}

    /** A notification as dunst keeps it: what was sent (summary, body) and the text it shows (message). */
    public record Shown(long id, String appname, String summary, String body, String message) {}

    private static final Pattern FIELD = Pattern.compile(
            "\"(\\w+)\" : \\{\\s*\"type\" : \"\\w+\",\\s*\"data\" : (\"(?:[^\"\\\\]|\\\\.)*\"|-?\\d+)");

    /**
     * dunstctl's output. A call that got no reply (dunst busy for the bus's 25 s on a loaded
     * machine) is made once more before it counts as a failure.
     */
    public static String dunstctl(String... arguments) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("dunstctl"));
        command.addAll(List.of(arguments));
        for (int attempt = 1; ; attempt++) {
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            if (process.waitFor() == 0) return output;
            if (attempt == 2 || !output.contains("NoReply")) {
                throw new IOException("dunstctl " + String.join(" ", arguments) + ": " + output);
            }
        }
    }

    public static int displayed() throws IOException, InterruptedException {
        return Integer.parseInt(dunstctl("count", "displayed").trim());
    }

    /**
     * Closes every notification, so that all of them are in the history. dunst shows ten at a time
     * and moves the next ones from its waiting queue to the screen on its next update: it is closed
     * again until neither the screen nor the queue holds any.
     */
    public static void closeAll() throws Exception {
        waitFor(() -> {
            dunstctl("close-all");
            return Integer.parseInt(dunstctl("count", "waiting").trim()) == 0 && displayed() == 0;
        }, 30, "dunst's screen and queue to be empty");
    }

    /** Every notification in the history, most recent first, as dunst lists them. */
    public static List<Shown> history() throws IOException, InterruptedException {
        List<Shown> shown = new ArrayList<>();
        Map<String, String> fields = new HashMap<>();
        Matcher m = FIELD.matcher(dunstctl("history"));
        while (m.find()) {
            if (fields.containsKey(m.group(1))) {
                shown.add(record(fields));
                fields.clear();
            }
            fields.put(m.group(1), decode(m.group(2)));
        }
        if (!fields.isEmpty()) shown.add(record(fields));
        return shown;
    }

    private static Shown record(Map<String, String> f) {
        return new Shown(Long.parseLong(f.getOrDefault("id", "0")), f.get("appname"), f.get("summary"), f.get("body"),
                f.get("message"));
    }

    /** A JSON string or number as text. */
    private static String decode(String json) {
        if (!json.startsWith("\"")) return json;
        StringBuilder out = new StringBuilder();
        for (int i = 1; i < json.length() - 1; i++) {
            char c = json.charAt(i);
            if (c != '\\') {
                out.append(c);
                continue;
            }
            char e = json.charAt(++i);
            switch (e) {
                case 'n' -> out.append('\n');
                case 't' -> out.append('\t');
                case 'r' -> out.append('\r');
                case 'b' -> out.append('\b');
                case 'f' -> out.append('\f');
                case 'u' -> {
                    out.append((char) Integer.parseInt(json.substring(i + 1, i + 5), 16));
                    i += 4;
                }
                default -> out.append(e);
            }
        }
        return out.toString();
    }

    /** A condition that may ask dunst. */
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

    /** The markup dunst shows, as the text a reader sees. */
    public static String unescapeMarkup(String markup) {
        return markup.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'")
                .replace("&#39;", "'").replace("&amp;", "&");
    }
}

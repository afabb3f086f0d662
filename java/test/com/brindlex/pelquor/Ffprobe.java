package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

/** ffprobe's reading of a fixture, the reference that lengths and rates are checked against. */
final class Ffprobe {
    private Ffprobe() {}

    /** The named entries of the fixture's first audio stream ("N/A" where ffprobe has no value). */
    static Map<String, String> firstAudioStream(String name, String... entries)
            throws IOException, InterruptedException {
        Process ffprobe = new ProcessBuilder("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                "stream=" + String.join(",", entries), "-of", "default=noprint_wrappers=1",
                Fixtures.audio(name).toString()).redirectErrorStream(true).start();
        String output;
        try (InputStream in = ffprobe.getInputStream()) {
            output = new String(in.readAllBytes(), StandardCharsets.UTF_8);
        }
        assertEquals(0, ffprobe.waitFor(), output);
        Map<String, String> values = new HashMap<>();
        for (String line : output.split("\n")) {
            int eq = line.indexOf('=');
            if (eq > 0) {
                values.put(line.substring(0, eq), line.substring(eq + 1).trim());
            }
        }
        return values;
    }
}

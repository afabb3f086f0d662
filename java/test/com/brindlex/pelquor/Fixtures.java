package com.brindlex.pelquor;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** The audio fixtures of the checkout, made by real encoders. */
final class Fixtures {
    private Fixtures() {}

    static Path audio(String name) {
        String root = System.getProperty("layer.source.dir", "");
        if (root.isEmpty()) {
            root = System.getenv().getOrDefault("LAYER_SOURCE_DIR", ".");
        }
        Path shared = Path.of(root, "tests", "fixtures", "audio", name);
        Path own = Path.of(root, "java", "test", "com", "brindlex", "pelquor", "fixtures", name);
        return Files.exists(shared) ? shared : own;
    }

    static String url(String name) {
        return audio(name).toUri().toString();
    }

    static byte[] bytes(String name) {
        try {
            return Files.readAllBytes(audio(name));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static int code(String fourChars) {
        return CAAudioFormat.fourCharCode(fourChars);
    }
}

package com.brindlex.testing;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Pattern;

/** File names that a URL must escape, and the forms in which Java programs write a file's URL. */
public final class FileUrls {
    private static final Pattern ESCAPE = Pattern.compile("%[0-9A-Fa-f]{2}");

    private FileUrls() {}

    /**
     * Names with a space, a letter outside ASCII, an en dash, a character beyond the BMP, and a literal percent
     * sign, once on its own and once followed by what reads like an escape.
     */
    public static List<String> awkwardNames() {
        return List.of("take 1.wav", "Gr\u00fcn.wav", "A \u2013 B.wav", "\uD834\uDD1E clef.wav", "100% sure.wav",
                "%41 and 50%.wav");
    }

    /**
     * The file's URL as {@code File.toURI().toString()} writes it (characters outside ASCII left as they are),
     * fully escaped, and, when the name holds nothing that reads like an escape, as the plain path after
     * {@code file://}.
     */
    public static List<String> forms(Path file) {
        List<String> forms = new ArrayList<>();
        forms.add(file.toFile().toURI().toString());
        forms.add(file.toUri().toASCIIString());
        String path = file.toAbsolutePath().toString();
        if (!ESCAPE.matcher(path).find()) forms.add("file://" + path);
        return forms;
    }
}

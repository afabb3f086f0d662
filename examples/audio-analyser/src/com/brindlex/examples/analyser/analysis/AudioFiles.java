package com.brindlex.examples.analyser.analysis;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** The audio files below a folder, recognised by their name's extension, in path order. */
public final class AudioFiles {
    private static final Set<String> EXTENSIONS = Set.of("wav", "wave", "aif", "aiff", "aifc", "caf", "mp3", "mp2",
            "mp1", "aac", "adts", "m4a", "mp4", "m4b", "flac");

    private AudioFiles() {}

    static boolean isAudioFile(Path file) {
        String name = file.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 && EXTENSIONS.contains(name.substring(dot + 1).toLowerCase(Locale.ROOT))
                && Files.isRegularFile(file);
    }

    public static List<Path> below(Path folder) throws IOException {
        try (Stream<Path> walk = Files.walk(folder)) {
            return walk.filter(AudioFiles::isAudioFile).sorted().collect(Collectors.toList());
        }
    }

    /** The name without its extension. */
    public static String baseName(Path file) {
        String name = file.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }
}

package com.brindlex.examples.analyser.window;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.TreeSet;
import java.util.stream.Stream;

/**
 * The spelling languages installed on this machine: the Hunspell dictionaries
 * (NAME.aff with NAME.dic) in the folders the layer's spell checker searches:
 * DICPATH first, then the user's and the system's data folders, then
 * Debian's.
 */
final class Dictionaries {
    private Dictionaries() {}

    static List<String> installed() {
        List<Path> folders = new ArrayList<>();
        String dicpath = System.getenv("DICPATH");
        if (dicpath != null) {
            for (String f : dicpath.split(File.pathSeparator)) {
                if (!f.isEmpty()) {
                    folders.add(Path.of(f));
                }
            }
        }
        String dataHome = System.getenv("XDG_DATA_HOME");
        List<String> data = new ArrayList<>();
        data.add(dataHome != null && !dataHome.isEmpty() ? dataHome : System.getProperty("user.home") + "/.local/share");
        String dataDirs = System.getenv("XDG_DATA_DIRS");
        for (String d : (dataDirs != null && !dataDirs.isEmpty() ? dataDirs : "/usr/local/share:/usr/share").split(":")) {
            if (!d.isEmpty()) {
                data.add(d);
            }
        }
        for (String d : data) {
            folders.add(Path.of(d, "hunspell"));
            folders.add(Path.of(d, "myspell"));
            folders.add(Path.of(d, "myspell", "dicts"));
        }
        // Debian's own folders, also when XDG_DATA_DIRS leaves /usr/share out.
        folders.add(Path.of("/usr/share/hunspell"));
        folders.add(Path.of("/usr/share/myspell"));
        folders.add(Path.of("/usr/share/myspell/dicts"));
        TreeSet<String> names = new TreeSet<>();
        for (Path folder : folders) {
            if (!Files.isDirectory(folder)) {
                continue;
            }
            try (Stream<Path> files = Files.list(folder)) {
                files.map(p -> p.getFileName().toString()).filter(n -> n.endsWith(".dic"))
                        .map(n -> n.substring(0, n.length() - 4))
                        .filter(n -> Files.isRegularFile(folder.resolve(n + ".aff")) && !n.startsWith("hyph_"))
                        .forEach(names::add);
            } catch (java.io.IOException | SecurityException unreadable) {
                // A folder we cannot list has no dictionaries for us.
            }
        }
        return new ArrayList<>(names);
    }

    /** The language to start with: the one kept, else the user's locale's, else the first installed; null when none. */
    static String initial(List<String> installed, String kept) {
        if (kept != null && installed.contains(kept)) {
            return kept;
        }
        Locale l = Locale.getDefault();
        for (String candidate : new String[] {l.getLanguage() + "_" + l.getCountry(), l.getLanguage(), "en_US"}) {
            if (installed.contains(candidate)) {
                return candidate;
            }
        }
        return installed.isEmpty() ? null : installed.get(0);
    }
}

package com.brindlex.examples.analyser.window;

import java.awt.Dimension;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.prefs.BackingStoreException;
import java.util.prefs.Preferences;

/**
 * What the window keeps between runs (its size, the last folder, the spelling
 * language), in the user's Java preferences under the bundle identifier's
 * node. The launcher reads the user's JVM option overrides from that node's
 * "JVMOptions" child; only keys of the node itself are written here.
 */
final class WindowState {
    /** The bundle's CFBundleIdentifier, "." as "/". */
    static final String NODE = "com/brindlex/examples/analyser";
    private static final String WIDTH = "windowWidth";
    private static final String HEIGHT = "windowHeight";
    private static final String LAST_FOLDER = "lastFolder";
    private static final String LANGUAGE = "spellingLanguage";

    private final Preferences node = Preferences.userRoot().node(NODE);

    Dimension size(Dimension fallback) {
        int w = node.getInt(WIDTH, fallback.width);
        int h = node.getInt(HEIGHT, fallback.height);
        return w >= 400 && h >= 300 ? new Dimension(w, h) : fallback;
    }

    void setSize(Dimension size) {
        node.putInt(WIDTH, size.width);
        node.putInt(HEIGHT, size.height);
    }

    /** The folder the file choosers start in: the last one used while it exists. */
    Path lastFolder(Path fallback) {
        String kept = node.get(LAST_FOLDER, null);
        if (kept != null && Files.isDirectory(Path.of(kept))) {
            return Path.of(kept);
        }
        return fallback;
    }

    void setLastFolder(Path folder) {
        node.put(LAST_FOLDER, folder.toAbsolutePath().toString());
    }

    String language() {
        return node.get(LANGUAGE, null);
    }

    void setLanguage(String language) {
        if (language != null) {
            node.put(LANGUAGE, language);
        }
    }

    /** Writes what was changed to the store; a store that cannot be written loses only the window's state. */
    void flush() {
        try {
            node.flush();
        } catch (BackingStoreException | IllegalStateException e) {
            System.err.println("Audio Analyser: could not keep the window's state: " + e.getMessage());
        }
    }
}

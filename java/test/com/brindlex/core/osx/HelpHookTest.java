package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.time.Duration;
import org.junit.jupiter.api.Test;

/**
 * Runs in a private desktop on a JVM whose executable sits in an application bundle, with a stand-in for the
 * desktop's web page viewer that records what it was asked to open. That the call returns before the action runs on
 * the main queue is shown by the platform layer's own test, which can hold the queue.
 */
class HelpHookTest {
    private static final Path BUNDLE = Path.of(System.getenv("LAYER_TEST_BUNDLE"));
    private static final Path DATA = Path.of(System.getenv("XDG_DATA_HOME"));

    @Test
    void opensTheBundlesHelpBookWithTheDefaultViewer() throws Exception {
        Path record = DATA.resolve("opened");
        Path viewer = Files.writeString(DATA.resolve("viewer"),
                "#!/bin/sh\nprintf '%s' \"$1\" >\"" + record + ".tmp\" && mv \"" + record + ".tmp\" \"" + record
                        + "\"\n");
        Files.setPosixFilePermissions(viewer, PosixFilePermissions.fromString("rwx------"));
        Files.createDirectories(DATA.resolve("applications"));
        Files.writeString(DATA.resolve("applications/viewer.desktop"),
                "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=text/html;\nExec=" + viewer + " %u\n");
        Files.createDirectories(DATA.resolve("mime"));
        Files.writeString(DATA.resolve("mime/globs2"), "# Glob file\n50:text/html:*.html\n");
        Files.writeString(Path.of(System.getenv("XDG_CONFIG_HOME"), "mimeapps.list"),
                "[Default Applications]\ntext/html=viewer.desktop\n");

        Files.writeString(BUNDLE.resolve("Contents/Info.plist"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                + "<plist version=\"1.0\"><dict>"
                + "<key>CFBundleHelpBookFolder</key><string>Test Help</string>"
                + "<key>CFBundleHelpBookName</key><string>org.example.test.help</string>"
                + "</dict></plist>\n");
        Path index = BUNDLE.resolve("Contents/Resources/Test Help/index.html");
        Files.createDirectories(index.getParent());
        Files.writeString(index, "<html><body>Help</body></html>");

        assertTimeoutPreemptively(Duration.ofSeconds(30), HelpHook::showHelp);
        long deadline = System.nanoTime() + 20_000_000_000L;
        while (!Files.exists(record) && System.nanoTime() < deadline) Thread.sleep(20);
        assertEquals(index.toString(), Files.readString(record));
    }
}

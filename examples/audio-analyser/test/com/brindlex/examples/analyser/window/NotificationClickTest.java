package com.brindlex.examples.analyser.window;

import static com.brindlex.examples.analyser.window.AnalyserWindowTest.await;
import static com.brindlex.examples.analyser.window.AnalyserWindowTest.awaitOutside;
import static com.brindlex.examples.analyser.window.AnalyserWindowTest.onEdt;
import static com.brindlex.examples.analyser.window.AnalyserWindowTest.run;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.swing.SwingUtilities;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;

/**
 * A click on the analyser's folder notification, on a real desktop (dunst as
 * the notification daemon, openbox as the window manager), brings the window
 * forward from behind another program's window, and a click on another
 * program's notification leaves it behind. The layer asks the window manager;
 * the window itself watches nothing. The active window is read off the root
 * window, as the window manager sets it. Needs gui-desktop-session
 * --window-manager around the JVM.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class NotificationClickTest {
    private static final Pattern WINDOW_ID = Pattern.compile("window id # (0x[0-9a-f]+)");
    private static final Pattern CARDINAL = Pattern.compile("= ([0-9]+)");
    private static final Pattern NOTIFICATION_ID = Pattern.compile("^\\(uint32 ([0-9]+),\\)$");

    private Path folder;
    private AnalyserWindow window;
    private Process otherProgram;

    @BeforeAll
    void openTheWindow() throws Exception {
        assertNotNull(System.getenv("LAYER_TEST_WINDOW_MANAGER"), "needs a window manager in the session");
        folder = Files.createTempDirectory("analyser clicks ");
        System.setProperty("java.util.prefs.userRoot", folder.resolve("prefs").toString());
        SwingUtilities.invokeAndWait(() -> window = AnalyserWindow.open(null));
        await("the window is active", window::isActive);
    }

    @AfterAll
    void closeEverything() throws Exception {
        if (otherProgram != null) {
            otherProgram.destroy();
            otherProgram.waitFor();
        }
        if (window != null) {
            SwingUtilities.invokeAndWait(window::close);
            assertTrue(window.awaitClosed(30_000), "the window's threads end");
        }
    }

    @Test
    void clickingTheFolderNotificationBringsTheWindowForwardAndNoOtherDoes() throws Exception {
        String analyser = activeWindow();
        assertEquals(ProcessHandle.current().pid(), pidOf(analyser), "the active window is the analyser's");

        // Another program's window comes in front.
        otherProgram = new ProcessBuilder("xmessage", "-name", "another-program", "another program's window")
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        // Xt programs set no _NET_WM_PID; its class names it.
        awaitOutside("the other program's window is active",
                () -> run("xprop", "-id", activeWindow(), "WM_CLASS").contains("\"another-program\""));
        String other = activeWindow();
        await("the analyser knows it is behind", () -> !window.isActive());

        Path album = Files.createDirectories(folder.resolve("Album Ten"));
        Path sample = Path.of(System.getProperty("layer.source.dir"), "examples/audio-analyser/bundle/sample.flac");
        Files.copy(sample, album.resolve("one.flac"));
        Files.copy(sample, album.resolve("two.flac"));
        onEdt(() -> {
            window.addFiles(List.of(album), true);
            return null;
        });
        awaitOutside("the folder notification is shown", () -> displayed() == 1);

        // Another program's notification, clicked while the analyser's is
        // shown too: critical, so dunst lists it first.
        String sent = run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                "--object-path", "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify",
                "'another program'", "0", "''", "'Something else happened'", "'not the analyser'",
                "['default', 'Open']", "{'urgency': <byte 2>}", "int32 -1").strip();
        assertTrue(NOTIFICATION_ID.matcher(sent).matches(), sent);
        awaitOutside("both notifications are shown", () -> displayed() == 2);
        run("dunstctl", "action", "0");
        // Time for a window manager to act on a request, were there one.
        Thread.sleep(1500);
        assertEquals(other, activeWindow(), "another program's notification leaves the analyser behind");
        assertFalse(onEdt(window::isActive));
        run("dunstctl", "close");
        awaitOutside("only the analyser's notification is left", () -> displayed() == 1
                && run("dunstctl", "history").contains("Something else happened"));

        run("dunstctl", "action", "0");
        awaitOutside("the analyser's window comes forward", () -> activeWindow().equals(analyser));
        await("the analyser knows it is in front", window::isActive);
        // And, as the layer's delegate does, the clicked notification is withdrawn.
        awaitOutside("the clicked notification is withdrawn", () -> displayed() == 0);
    }

    private static int displayed() throws Exception {
        return Integer.parseInt(run("dunstctl", "count", "displayed").strip());
    }

    /** The window manager's active window (_NET_ACTIVE_WINDOW on the root), or "" without one. */
    private static String activeWindow() throws Exception {
        Matcher m = WINDOW_ID.matcher(run("xprop", "-root", "_NET_ACTIVE_WINDOW"));
        return m.find() ? m.group(1) : "";
    }

    /** The process that says it owns the window (_NET_WM_PID), or -1. */
    private static long pidOf(String window) throws Exception {
        if (window.isEmpty()) {
            return -1;
        }
        Matcher m = CARDINAL.matcher(run("xprop", "-id", window, "_NET_WM_PID"));
        return m.find() ? Long.parseLong(m.group(1)) : -1;
    }
}

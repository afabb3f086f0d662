package com.brindlex.examples.analyser.window;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.examples.analyser.analysis.AnalysisPicture;
import com.brindlex.examples.analyser.analysis.FrequencyScale;
import java.awt.Color;
import java.awt.Component;
import java.awt.Container;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.UserDefinedFileAttributeView;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;
import javax.imageio.ImageIO;
import javax.swing.AbstractButton;
import javax.swing.JList;
import javax.swing.JSlider;
import javax.swing.SwingUtilities;
import javax.swing.text.JTextComponent;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * The analyser's window on a real display, driven from its own JVM: it opens
 * on a file, shows the right report, plays, saves tags to the file, underlines
 * misspelt notes, analyses a folder with a notification at the desktop's
 * daemon, and looks like what it is. Needs a private desktop session (display,
 * session bus with a notification daemon, sound server) around the JVM. With
 * -Danalyser.screenshot=FILE it keeps its screenshot of the window there.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class AnalyserWindowTest {
    private static final long TIMEOUT_MILLIS = 30_000;

    private Path folder;
    private Path sample;
    private AnalyserWindow window;

    @BeforeAll
    void openTheWindowOnTheSample() throws Exception {
        installRecordingAudioApplication();
        folder = Files.createTempDirectory("analyser window ");
        // The user's preferences go to the test's folder, with an option override the launcher would read.
        System.setProperty("java.util.prefs.userRoot", folder.resolve("prefs").toString());
        java.util.prefs.Preferences overrides = java.util.prefs.Preferences.userRoot().node(WindowState.NODE + "/JVMOptions");
        overrides.put("heap", "-Xmx2g");
        overrides.flush();
        sample = folder.resolve("tone sample.flac");
        Files.copy(Path.of(System.getProperty("layer.source.dir"), "examples/audio-analyser/bundle/sample.flac"), sample);
        SwingUtilities.invokeAndWait(() -> window = AnalyserWindow.open(sample));
        await("the sample is analysed", () -> entry(0).state == FileEntry.State.DONE);
    }

    @AfterAll
    void closeTheWindowWhilePlaying() throws Exception {
        if (window != null) {
            AbstractButton play = find(AbstractButton.class, "play");
            await("the player is ready", play::isEnabled);
            onEdt(() -> {
                if (play.getText().equals("Play")) {
                    play.doClick();
                }
                return null;
            });
            awaitOutside("the sound server plays the file", () -> !run("pactl", "list", "short", "sink-inputs").isBlank());
            SwingUtilities.invokeAndWait(window::close);
            assertTrue(window.awaitClosed(TIMEOUT_MILLIS), "the window's threads end");
            assertFalse(window.isDisplayable());
            awaitOutside("closing the window closed its player", () -> run("pactl", "list", "short", "sink-inputs").isBlank());

            // The window's state is kept beside the launcher's option overrides, which stay as they were.
            Path node = folder.resolve("prefs/.java/.userPrefs").resolve(WindowState.NODE);
            String kept = Files.readString(node.resolve("prefs.xml"));
            assertTrue(kept.contains("<entry key=\"spellingLanguage\" value=\"en_US\"/>"), kept);
            assertTrue(kept.contains("<entry key=\"windowWidth\" value=\"1280\"/>"), kept);
            assertTrue(kept.contains("<entry key=\"lastFolder\" value=\"" + folder + "\"/>"), kept);
            String overrides = Files.readString(node.resolve("JVMOptions/prefs.xml"));
            assertTrue(overrides.contains("<entry key=\"heap\" value=\"-Xmx2g\"/>"), overrides);
        }
        if (folder != null) {
            try (java.util.stream.Stream<Path> files = Files.walk(folder)) {
                files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    @Test
    @Order(1)
    void reportShowsTheSamplesValues() throws Exception {
        assertEquals("FLAC, 44100 Hz, 1 channel", text("report.Format"));
        assertEquals("3.000 s (132300 frames decoded)", text("report.Duration"));
        assertEquals("-9.0 LUFS integrated, loudness range 0.0 LU", text("report.Loudness"));
        assertEquals("-3.0 dBTP, sample peak -3.0 dBFS", text("report.True peak"));
        assertEquals("mono: RMS -8.5 dBFS, peak -3.0 dBFS", text("report.Levels"));
        assertEquals("220.0 Hz (A3)", text("report.Fundamental"));
        assertEquals(sample.toString(), text("report.File"));
        assertEquals(32, text("report.Fingerprint").length());
    }

    @Test
    @Order(2)
    void playbackMovesTheSliderAndTheCursor() throws Exception {
        AbstractButton play = find(AbstractButton.class, "play");
        JSlider position = find(JSlider.class, "position");
        await("the player is ready", () -> play.isEnabled() && position.getMaximum() > 2500);
        onEdt(() -> {
            play.doClick();
            return null;
        });
        await("the slider follows the playing position", () -> position.getValue() > 600);
        await("the button offers to pause", () -> play.getText().equals("Pause"));
        assertTrue(onEdt(() -> window.picture().cursorSeconds()) > 0.5);
        onEdt(() -> {
            play.doClick();
            return null;
        });
        await("playback pauses", () -> play.getText().equals("Play"));
        // The player may report its last position a moment late; then the slider stands still.
        long deadline = System.currentTimeMillis() + TIMEOUT_MILLIS;
        while (true) {
            int before = onEdt(position::getValue);
            Thread.sleep(500);
            if (Math.abs(onEdt(position::getValue) - before) < 50) {
                break;
            }
            assertTrue(System.currentTimeMillis() < deadline, "the slider stays while paused");
        }
    }

    @Test
    @Order(3)
    void editedTagsReachTheFilesAttribute() throws Exception {
        JTextComponent tags = find(JTextComponent.class, "tags");
        await("the tags are read", tags::isEnabled);
        onEdt(() -> {
            tags.setText("test tone, a\\b ,  ,Grüße");
            find(AbstractButton.class, "saveTags").doClick();
            return null;
        });
        await("the tags are saved", () -> text("tagsStatus").equals("Saved."));
        assertEquals("test tone, a\\b, Grüße", text("tags"), "the field shows what the file now holds");
        UserDefinedFileAttributeView view = Files.getFileAttributeView(sample, UserDefinedFileAttributeView.class);
        ByteBuffer value = ByteBuffer.allocate(view.size("xdg.tags"));
        view.read("xdg.tags", value);
        // A backslash in a name is escaped as the file managers' convention has it.
        assertEquals("test tone,a\\\\b,Grüße", new String(value.array(), StandardCharsets.UTF_8));
    }

    @Test
    @Order(4)
    void misspeltNotesAreUnderlined() throws Exception {
        JTextComponent notes = find(JTextComponent.class, "notes");
        onEdt(() -> {
            notes.setText("A clean tone wiht three overtones.");
            return null;
        });
        await("the misspelt word is underlined", () -> {
            List<int[]> words = window.notesPanel().spelling().misspelt();
            return words.size() == 1 && words.get(0)[0] == 13 && words.get(0)[1] == 17;
        });
        onEdt(() -> {
            notes.setText("A clean tone with three overtones.");
            return null;
        });
        await("the corrected word is not", () -> window.notesPanel().spelling().misspelt().isEmpty());

        // The language comes from the installed dictionaries and applies at once.
        javax.swing.JComboBox<?> language = find(javax.swing.JComboBox.class, "language");
        onEdt(() -> {
            assertEquals("en_US", language.getSelectedItem());
            language.setSelectedItem("de_DE");
            notes.setText("Ein sauberer Ton mit drei Obertönen.");
            return null;
        });
        Thread.sleep(600);
        await("German is spelt right in German", () -> window.notesPanel().spelling().misspelt().isEmpty());
        onEdt(() -> {
            language.setSelectedItem("en_US");
            return null;
        });
        await("and wrong in English", () -> window.notesPanel().spelling().misspelt().size() >= 3);
        onEdt(() -> {
            notes.setText("A clean tone with three overtones.");
            return null;
        });
        await("English is spelt right in English", () -> window.notesPanel().spelling().misspelt().isEmpty());
    }

    @Test
    @Order(7)
    void screenshotShowsTheWindowsParts() throws Exception {
        JTextComponent notes = find(JTextComponent.class, "notes");
        onEdt(() -> {
            notes.setText("Clean tone, no clipping; the overtnes fade out together.");
            return null;
        });
        await("the notes are checked", () -> window.notesPanel().spelling().misspelt().size() == 1);
        Thread.sleep(300);
        AtomicReference<Rectangle> bounds = new AtomicReference<>();
        AtomicReference<Rectangle> picture = new AtomicReference<>();
        onEdt(() -> {
            window.toFront();
            bounds.set(window.getBounds());
            Component p = find(Component.class, "picture");
            Point origin = SwingUtilities.convertPoint(p, 0, 0, window);
            picture.set(new Rectangle(origin.x, origin.y, p.getWidth(), p.getHeight()));
            return null;
        });
        BufferedImage shot = new Robot().createScreenCapture(bounds.get());
        String keep = System.getProperty("analyser.screenshot", "");
        if (!keep.isEmpty()) {
            ImageIO.write(shot, "png", Path.of(keep).toFile());
        }
        Rectangle p = picture.get();
        AnalysisPicture.Layout layout = new AnalysisPicture.Layout(p.width, p.height);
        Rectangle spectrogram = new Rectangle(layout.spectrogram);
        spectrogram.translate(p.x, p.y);
        // Mostly the colour map's dark end, with the tone's bright line at 220 Hz.
        assertTrue(share(shot, spectrogram, c -> c.getRed() + c.getGreen() + c.getBlue() < 120) > 0.5);
        FrequencyScale scale = new FrequencyScale(44100);
        int y = spectrogram.y + spectrogram.height - (int) Math.round(scale.fraction(220) * spectrogram.height);
        Rectangle line = new Rectangle(spectrogram.x + spectrogram.width / 4, y - 2, spectrogram.width / 2, 5);
        assertTrue(share(shot, line, c -> c.getRed() > 200 && c.getGreen() > 150) > 0.5, "the 220 Hz line");
        Rectangle strip = new Rectangle(layout.waveform);
        strip.translate(p.x, p.y);
        assertTrue(share(shot, strip, c -> c.getBlue() > c.getRed() + 60) > 0.2, "the waveform");
        Rectangle axisLabels = new Rectangle(p.x, spectrogram.y, spectrogram.x - p.x, spectrogram.height);
        assertTrue(share(shot, axisLabels, c -> c.getRed() < 100) > 0.01, "the frequency labels");
        // The file list and the report are drawn too: dark text on the toolkit's background.
        Rectangle list = bounds(find(JList.class, "files"));
        assertTrue(share(shot, list, c -> c.getRed() < 100) > 0.005, "the file list's text");
        Rectangle report = bounds(find(Component.class, "report.Format"));
        assertTrue(share(shot, report, c -> c.getRed() < 100) > 0.02, "the report's text");
    }

    @Test
    @Order(5)
    void analysedFolderEndsWithANotification() throws Exception {
        Path album = Files.createDirectories(folder.resolve("Album Nine"));
        Files.copy(sample, album.resolve("one.flac"));
        Files.copy(sample, album.resolve("two.flac"));
        Files.write(album.resolve("broken.mp3"), new byte[4096]);
        onEdt(() -> {
            window.addFiles(List.of(album), true);
            return null;
        });
        await("the folder is analysed", () -> listSize() == 4 && !window.queue().busy());
        FileEntry broken = entry(1);
        assertEquals("broken.mp3", broken.toString());
        assertEquals(FileEntry.State.FAILED, broken.state);
        assertTrue(broken.error.startsWith("not an audio file"), broken.error);
        assertEquals(FileEntry.State.DONE, entry(2).state);
        assertEquals(FileEntry.State.DONE, entry(3).state);
        assertFalse(window.queue().holdsActivity(), "the activity ends with the analysis");
        awaitOutside("the notification is shown", () -> run("dunstctl", "count", "displayed").strip().equals("1"));
        // What a click on it does is NotificationClickTest's, on a desktop with a window manager.
        awaitOutside("the notification reaches the daemon", () -> {
            // dunst lists a notification in its history once it is closed.
            run("dunstctl", "close-all");
            String history = run("dunstctl", "history");
            return history.contains("Audio Analyser: Album Nine analysed")
                    && history.contains("3 files in ") && history.contains("(1 could not be analysed)");
        });
        assertTrue(text("status").startsWith("Analysed Album Nine: 3 files in "));
    }

    @Test
    @Order(6)
    void openWithAndShareReachTheDesktop() throws Exception {
        onEdt(() -> {
            list().setSelectedIndex(0);
            return null;
        });
        javax.swing.JMenu openWith = (javax.swing.JMenu) menuItem("openWith");
        onEdt(() -> {
            // What selecting the menu does.
            for (javax.swing.event.MenuListener l : openWith.getMenuListeners()) {
                l.menuSelected(new javax.swing.event.MenuEvent(openWith));
            }
            return null;
        });
        await("the applications are listed", () -> openWith.getItemCount() > 0
                && openWith.getItem(0).getText().startsWith("Recording audio"));
        onEdt(() -> {
            openWith.getItem(0).doClick();
            return null;
        });
        assertEquals(List.of(sample.toString()), awaitOpened("audio"));
        await("the status says so", () -> text("status").startsWith("Opened tone sample.flac with Recording audio"));

        onEdt(() -> {
            ((AbstractButton) menuItem("shareReport")).doClick();
            return null;
        });
        List<String> mail = awaitOpened("mail");
        assertEquals(1, mail.size());
        // A mail's line breaks are CRLF.
        String body = java.net.URLDecoder.decode(mail.get(0).replace("+", "%2B"), StandardCharsets.UTF_8)
                .replace("\r\n", "\n");
        assertTrue(body.startsWith("mailto:"), body);
        assertTrue(body.contains("Fundamental: 220.0 Hz (A3)"), body);
        assertTrue(body.contains("Loudness:    -9.0 LUFS integrated"), body);
        assertTrue(body.contains("Notes:\nA clean tone with three overtones."), body);
    }

    @Test
    @Order(8)
    void droppedFilesAreAnalysedOnTheLoweredThread() throws Exception {
        Path dropped = Files.copy(sample, folder.resolve("dropped.flac"));
        java.awt.datatransfer.Transferable files = new java.awt.datatransfer.Transferable() {
            @Override
            public java.awt.datatransfer.DataFlavor[] getTransferDataFlavors() {
                return new java.awt.datatransfer.DataFlavor[] {java.awt.datatransfer.DataFlavor.javaFileListFlavor};
            }

            @Override
            public boolean isDataFlavorSupported(java.awt.datatransfer.DataFlavor flavor) {
                return flavor.equals(java.awt.datatransfer.DataFlavor.javaFileListFlavor);
            }

            @Override
            public Object getTransferData(java.awt.datatransfer.DataFlavor flavor) {
                return List.of(dropped.toFile());
            }
        };
        assertTrue(onEdt(() -> window.getTransferHandler().importData(
                new javax.swing.TransferHandler.TransferSupport(window.getRootPane(), files))));
        await("the dropped file is analysed", () -> listSize() == 5 && entry(4).state == FileEntry.State.DONE);
        assertEquals("dropped.flac", entry(4).toString());

        // The analysis thread runs below the process's priority (unless the process is at the lowest already).
        int processNice = niceValue(Path.of("/proc/self/stat"));
        Integer analysisNice = null;
        try (java.util.stream.Stream<Path> tasks = Files.list(Path.of("/proc/self/task"))) {
            for (Path task : (Iterable<Path>) tasks::iterator) {
                if (Files.readString(task.resolve("comm")).strip().equals("analyser-analys")) {
                    analysisNice = niceValue(task.resolve("stat"));
                }
            }
        }
        assertTrue(analysisNice != null, "no analysis thread");
        assertTrue(analysisNice > processNice || processNice == 19, analysisNice + " vs " + processNice);
    }

    // Helpers.

    /** The nice value in a /proc stat line (its 19th field; the name in parentheses may hold spaces). */
    private static int niceValue(Path stat) throws IOException {
        String line = Files.readString(stat);
        String[] fields = line.substring(line.lastIndexOf(')') + 2).split(" ");
        return Integer.parseInt(fields[19 - 3]);
    }

    /**
     * An application of the session's own for FLAC files, the default one,
     * that records the files it is started with as the session's recording
     * handlers do.
     */
    private static void installRecordingAudioApplication() throws IOException {
        // The session's data folders leave the system's out; its MIME database tells a FLAC file by its content.
        Path mime = Path.of(System.getenv("XDG_DATA_HOME"), "mime");
        if (!Files.exists(mime)) {
            Files.createSymbolicLink(mime, Path.of("/usr/share/mime"));
        }
        Path applications = Path.of(System.getenv("XDG_DATA_HOME"), "applications");
        Path recorder = applications.resolve("record-audio.desktop");
        String exec = Files.readAllLines(applications.resolve("record-mail.desktop")).stream()
                .filter(l -> l.startsWith("Exec=")).findFirst().orElseThrow().replace(" mail %u", " audio %f");
        Files.writeString(recorder, "[Desktop Entry]\nType=Application\nName=Recording audio\n" + exec
                + "\nMimeType=audio/flac;\nNoDisplay=true\n");
        Files.writeString(Path.of(System.getenv("LAYER_TEST_MIMEAPPS")),
                "audio/flac=record-audio.desktop\n", java.nio.file.StandardOpenOption.APPEND);
        // The applications for a type come from the folder's MIME cache.
        try {
            run("update-desktop-database", applications.toString());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /** The arguments the recording handler of that name was started with, once it has been. */
    private static List<String> awaitOpened(String handler) throws Exception {
        Path opened = Path.of(System.getenv("LAYER_TEST_OPENED"));
        long deadline = System.currentTimeMillis() + TIMEOUT_MILLIS;
        while (System.currentTimeMillis() < deadline) {
            try (java.util.stream.Stream<Path> records = Files.list(opened)) {
                java.util.Optional<Path> record = records.filter(p -> p.toString().endsWith("." + handler)).findFirst();
                if (record.isPresent()) {
                    String all = Files.readString(record.get(), StandardCharsets.UTF_8);
                    Files.delete(record.get());
                    return List.of(all.substring(0, all.length() - 1).split("\0", -1));
                }
            }
            Thread.sleep(50);
        }
        throw new AssertionError("the " + handler + " handler was not started");
    }

    private Component menuItem(String name) throws Exception {
        return onEdt(() -> {
            javax.swing.JMenuBar bar = window.getJMenuBar();
            for (int m = 0; m < bar.getMenuCount(); m++) {
                for (Component c : bar.getMenu(m).getMenuComponents()) {
                    if (name.equals(c.getName())) {
                        return c;
                    }
                }
            }
            throw new AssertionError("no menu item named " + name);
        });
    }

    @SuppressWarnings("unchecked")
    private JList<FileEntry> list() {
        return find(JList.class, "files");
    }

    private FileEntry entry(int index) throws Exception {
        return onEdt(() -> find(JList.class, "files").getModel().getSize() > index
                ? (FileEntry) find(JList.class, "files").getModel().getElementAt(index) : new FileEntry(Path.of("-")));
    }

    private int listSize() throws Exception {
        return onEdt(() -> find(JList.class, "files").getModel().getSize());
    }

    private String text(String name) throws Exception {
        return onEdt(() -> {
            Component c = find(Component.class, name);
            return c instanceof JTextComponent ? ((JTextComponent) c).getText() : ((javax.swing.JLabel) c).getText();
        });
    }

    private Rectangle bounds(Component c) throws Exception {
        return onEdt(() -> {
            Point origin = SwingUtilities.convertPoint(c, 0, 0, window);
            return new Rectangle(origin.x, origin.y, c.getWidth(), c.getHeight());
        });
    }

    private <T extends Component> T find(Class<T> type, String name) {
        T found = find(window, type, name);
        if (found == null) {
            throw new AssertionError("no component named " + name);
        }
        return found;
    }

    private static <T extends Component> T find(Container in, Class<T> type, String name) {
        for (Component c : in.getComponents()) {
            if (name.equals(c.getName()) && type.isInstance(c)) {
                return type.cast(c);
            }
            if (c instanceof Container) {
                T found = find((Container) c, type, name);
                if (found != null) {
                    return found;
                }
            }
        }
        return null;
    }

    private static double share(BufferedImage image, Rectangle r, java.util.function.Predicate<Color> test) {
        int hits = 0;
        int all = 0;
        for (int y = Math.max(0, r.y); y < Math.min(image.getHeight(), r.y + r.height); y++) {
            for (int x = Math.max(0, r.x); x < Math.min(image.getWidth(), r.x + r.width); x++) {
                all++;
                if (test.test(new Color(image.getRGB(x, y)))) {
                    hits++;
                }
            }
        }
        return all == 0 ? 0 : (double) hits / all;
    }

    static <T> T onEdt(Callable<T> query) throws Exception {
        if (SwingUtilities.isEventDispatchThread()) {
            return query.call();
        }
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Exception> failure = new AtomicReference<>();
        SwingUtilities.invokeAndWait(() -> {
            try {
                result.set(query.call());
            } catch (Exception e) {
                failure.set(e);
            }
        });
        if (failure.get() != null) {
            throw failure.get();
        }
        return result.get();
    }

    static void await(String what, Callable<Boolean> condition) throws Exception {
        long deadline = System.currentTimeMillis() + TIMEOUT_MILLIS;
        while (!onEdt(condition)) {
            if (System.currentTimeMillis() > deadline) {
                throw new AssertionError("timed out waiting until " + what);
            }
            Thread.sleep(50);
        }
    }

    /** A desktop tool's output; the tools run without the sanitizer runtime a sanitizer build preloads into the JVM. */
    static String run(String... command) throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().remove("LD_PRELOAD");
        Process p = builder.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(20, java.util.concurrent.TimeUnit.SECONDS)) {
            p.destroyForcibly();
        }
        return out;
    }

    /** Like {@link #await}, for conditions that run programs: checked on the test's thread, not the event thread. */
    static void awaitOutside(String what, Callable<Boolean> condition) throws Exception {
        long deadline = System.currentTimeMillis() + TIMEOUT_MILLIS;
        while (!condition.call()) {
            if (System.currentTimeMillis() > deadline) {
                throw new AssertionError("timed out waiting until " + what);
            }
            Thread.sleep(100);
        }
    }
}

package com.brindlex.gui;

import com.brindlex.core.OperatingSystemOSX;
import com.brindlex.core.app.Digest;
import com.brindlex.core.lang.SpellCheckerOSX;
import com.brindlex.core.osx.FileTag;
import com.brindlex.core.osx.HelpHook;
import com.brindlex.core.osx.UserNotificationCenter;
import com.brindlex.morvantik.math.NativeFFT;
import com.brindlex.morvantik.player.AVPlayer;
import com.brindlex.pelquor.CAAudioFileFormat;
import com.brindlex.pelquor.CAAudioFileReader;
import com.brindlex.pelquor.CACodecInputStream;
import com.brindlex.pelquor.CAURLInputStream;
import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Graphics;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import javax.sound.sampled.AudioFormat;
import javax.swing.JFrame;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;
import javax.swing.UIManager;
import javax.swing.text.DefaultHighlighter;

/**
 * A Swing program with the GTK look and feel that uses the three libraries the way an application
 * does, from the event thread and from worker threads. Run by gui-comparison, which compares its
 * output under -Xcheck:jni with that of the same window without the layer.
 *
 * <p>usage: LayerInSwing bare|layer-first|gtk-first AUDIO_FILE WORK_FOLDER
 *
 * <p>bare: the window only; layer-first: the libraries are loaded before the look and feel;
 * gtk-first: after the window is up. Prints "LayerInSwing: ok" and the process's signal
 * dispositions at the end; exits with 1 on any failure.
 */
public final class LayerInSwing {
    private static final String GTK = "com.sun.java.swing.plaf.gtk.GTKLookAndFeel";
    private static final String TEXT = "Teh quick brwn fox jumps over the lazy dog";

    private LayerInSwing() {}

    private static final class Spectrogram extends JPanel {
        private static final long serialVersionUID = 1L;
        private volatile BufferedImage image;

        void show(BufferedImage picture) {
            image = picture;
            repaint();
        }

        @Override
        protected void paintComponent(Graphics g) {
            super.paintComponent(g);
            BufferedImage picture = image;
            if (picture != null) g.drawImage(picture, 0, 0, getWidth(), getHeight(), null);
        }
    }

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        Path audio = Path.of(args[1]);
        Path work = Path.of(args[2]);
        boolean layer = !mode.equals("bare");
        if (mode.equals("layer-first")) loadLibraries();

        JFrame[] frame = new JFrame[1];
        JTextField[] field = new JTextField[1];
        Spectrogram spectrogram = new Spectrogram();
        SwingUtilities.invokeAndWait(() -> {
            try {
                UIManager.setLookAndFeel(GTK);
            } catch (Exception e) {
                throw new IllegalStateException("the GTK look and feel cannot be set", e);
            }
            frame[0] = new JFrame("Layer in Swing");
            field[0] = new JTextField(TEXT, 40);
            frame[0].getContentPane().add(field[0], BorderLayout.NORTH);
            frame[0].getContentPane().add(spectrogram, BorderLayout.CENTER);
            frame[0].setSize(640, 400);
            frame[0].setVisible(true);
        });
        check(UIManager.getLookAndFeel().getClass().getName().equals(GTK), "the look and feel is GTK");

        if (layer) {
            if (mode.equals("gtk-first")) loadLibraries();
            useTheLayer(audio, work, field[0], spectrogram);
        } else {
            // The same drawing without the layer: a gradient as the picture.
            BufferedImage picture = new BufferedImage(256, 128, BufferedImage.TYPE_INT_RGB);
            for (int x = 0; x < 256; x++) {
                for (int y = 0; y < 128; y++) picture.setRGB(x, y, new Color(x, y * 2, 128).getRGB());
            }
            spectrogram.show(picture);
        }
        SwingUtilities.invokeAndWait(() -> field[0].setText(TEXT + " "));
        Thread.sleep(500);  // the JVM's periodic checks (signal handlers) run meanwhile
        SwingUtilities.invokeAndWait(() -> frame[0].dispose());
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("SigIgn:") || line.startsWith("SigCgt:")) System.out.println("LayerInSwing: " + line);
        }
        System.out.println("LayerInSwing: ok");
        System.exit(0);
    }

    private static void check(boolean condition, String what) {
        if (!condition) {
            System.out.println("LayerInSwing: FAILED: " + what);
            System.exit(1);
        }
    }

    /** Loads the three libraries the way their classes do, by first use. */
    private static void loadLibraries() throws Exception {
        for (Class<?> c : List.of(CAAudioFileReader.class, AVPlayer.class, NativeFFT.class, Digest.class)) {
            Class.forName(c.getName(), true, c.getClassLoader());
        }
    }

    private static void useTheLayer(Path audio, Path work, JTextField field, Spectrogram spectrogram)
            throws Exception {
        String url = audio.toUri().toASCIIString();
        ExecutorService workers = Executors.newFixedThreadPool(4);
        List<Future<String>> jobs = new ArrayList<>();
        jobs.add(workers.submit(() -> {
            spectrogram.show(spectrogramOf(url));
            return "decoded and drew the spectrogram";
        }));
        jobs.add(workers.submit(() -> {
            long player = AVPlayer.open(url);
            check(player != 0, "the player opens");
            AVPlayer.start(player);
            // The sound server may take a while to start the first stream of a process.
            for (int i = 0; i < 500 && AVPlayer.getTime(player) <= 0; i++) Thread.sleep(10);
            check(AVPlayer.isPlaying(player) && AVPlayer.getTime(player) > 0, "the player plays");
            AVPlayer.stop(player);
            AVPlayer.close(player);
            return "played";
        }));
        jobs.add(workers.submit(() -> {
            Path file = Files.copy(audio, work.resolve("tagged" + audio.getFileName()));
            String fileUrl = file.toUri().toASCIIString();
            FileTag.setResourceValueForKey(fileUrl, new String[] {"Grüße", "a,b"}, FileTag.TAG_NAMES_KEY);
            Object tags = FileTag.getResourceValueForKey(fileUrl, FileTag.TAG_NAMES_KEY);
            check(tags instanceof String[] && Arrays.equals((String[]) tags, new String[] {"Grüße", "a,b"}),
                    "tags read back: " + (tags instanceof String[] ? Arrays.toString((String[]) tags) : tags));
            String[] applications = OperatingSystemOSX.getExternalApplications(fileUrl);
            check(applications != null && applications.length > 0
                    && applications[0].endsWith("/record-player.desktop"),
                    "the applications for the file: " + Arrays.toString(applications));
            return "tags and applications";
        }));
        jobs.add(workers.submit(() -> {
            byte[] digest = Digest.digest("layer".getBytes(StandardCharsets.UTF_8));
            check(digest != null && digest.length == 16, "a digest");
            return "digest";
        }));

        // On the event thread: spelling in the text field, a notification, the help.
        Callable<String> onEventThread = () -> {
            String text = field.getText();
            int[] misspelt = SpellCheckerOSX.nativeCheck(text, 0, "en_US");
            check(misspelt[0] == 0 && misspelt[1] == 3, "the first misspelt word: " + Arrays.toString(misspelt));
            field.getHighlighter().addHighlight(misspelt[0], misspelt[0] + misspelt[1],
                    new DefaultHighlighter.DefaultHighlightPainter(Color.PINK));
            String[] guesses = SpellCheckerOSX.nativeGuesses(text, misspelt[0], misspelt[1], "en_US");
            check(Arrays.asList(guesses).contains("The"), "guesses for Teh: " + Arrays.toString(guesses));
            UserNotificationCenter.nativeDeliverNotification("Layer in Swing", null, "from the event thread", null);
            HelpHook.showHelp();
            return "spelling, a notification and the help";
        };
        FutureTask<String> eventJob = new FutureTask<>(onEventThread);
        SwingUtilities.invokeLater(eventJob);
        jobs.add(eventJob);

        for (Future<String> job : jobs) System.out.println("LayerInSwing: " + job.get(60, TimeUnit.SECONDS));
        workers.shutdown();
        check(workers.awaitTermination(10, TimeUnit.SECONDS), "the workers end");
        awaitOpened(".browser", "the help reached the web page viewer");
        check(dunstDisplays("Layer in Swing"), "dunst shows the notification");
    }

    /** Waits until a recording handler of the session (LAYER_TEST_OPENED) has left a record ending so. */
    private static void awaitOpened(String suffix, String what) throws Exception {
        Path opened = Path.of(System.getenv("LAYER_TEST_OPENED"));
        for (int i = 0; i < 1000; i++) {
            try (var files = Files.list(opened)) {
                if (files.anyMatch(f -> f.toString().endsWith(suffix))) return;
            }
            Thread.sleep(20);
        }
        check(false, what);
    }

    private static boolean dunstDisplays(String summary) throws Exception {
        for (int i = 0; i < 500; i++) {
            Process p = new ProcessBuilder("dunstctl", "count", "displayed").start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
            if (p.waitFor() == 0 && !out.equals("0")) return true;
            Thread.sleep(20);
        }
        return false;
    }

    /** Decodes the file to 16-bit PCM and draws the log magnitude of 512-point spectra. */
    private static BufferedImage spectrogramOf(String url) throws Exception {
        CAAudioFileFormat format = new CAAudioFileReader().getAudioFileFormat(url);
        int channels = format.getFormat().getChannels();
        float rate = format.getFormat().getSampleRate();
        AudioFormat target = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, rate, 16, channels, 2 * channels, rate,
                false);
        ByteArrayOutputStream pcm = new ByteArrayOutputStream();
        try (CAURLInputStream packets = new CAURLInputStream(url);
                CACodecInputStream decoded = new CACodecInputStream(target, packets)) {
            decoded.transferTo(pcm);
        }
        short[] samples = new short[pcm.size() / 2];
        ByteBuffer.wrap(pcm.toByteArray()).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(samples);
        check(samples.length > rate, "the decoded file holds a second of sound");

        int n = 512;
        int columns = samples.length / channels / n;
        BufferedImage picture = new BufferedImage(columns, n / 2, BufferedImage.TYPE_INT_RGB);
        long setup = NativeFFT.init(n);
        try {
            float[] frame = new float[n];
            int loudest = 0;
            for (int c = 0; c < columns; c++) {
                for (int i = 0; i < n; i++) frame[i] = samples[(c * n + i) * channels] / 32768f;
                float[][] spectrum = NativeFFT.realFFT(setup, true, n, frame, null);
                float best = 0;
                for (int k = 1; k < n / 2; k++) {
                    float magnitude = (float) Math.hypot(spectrum[0][k], spectrum[1][k]);
                    if (magnitude > best) {
                        best = magnitude;
                        loudest = k;
                    }
                    int level = (int) Math.max(0, Math.min(255, 255 + 20 * Math.log10(magnitude + 1e-9) * 4));
                    picture.setRGB(c, n / 2 - 1 - k, new Color(level, level / 2, 255 - level).getRGB());
                }
            }
            double hz = loudest * rate / n;
            check(Math.abs(hz - 440) < rate / n, "the spectrum peaks at 440 Hz, not " + hz);
        } finally {
            NativeFFT.destroy(setup);
        }
        return picture;
    }
}

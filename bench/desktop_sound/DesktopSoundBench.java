import com.brindlex.morvantik.player.AVPlayer;
import com.brindlex.testing.SoundMonitor;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * On the sound server of gui-desktop-session, the time from asking for sound to the first
 * audible sample at the null sink's monitor, for the player and its peers, and how far the
 * player's getTime runs ahead of what is audible. The peers play through the player's audio
 * output (LAYER_AUDIO_SINK when set); pw-play joins them when the server is PipeWire. Besides
 * the readable lines, each median is printed as "figure<TAB>what<TAB>ms" for run to gather.
 * usage: DesktopSoundBench MEDIA_DIR CHIRP_FILE PREROLLED_PLAYBIN
 */
public final class DesktopSoundBench {
    private static final int RUNS = 15;
    private static final double AUDIBLE = 0.02;
    private static SoundMonitor monitor;

    private interface Start {
        void run() throws Exception;
    }

    /** Milliseconds from calling `start` to the first audible sample it caused. */
    private static double msToSound(Start start) throws Exception {
        awaitSilence();
        int from = monitor.position();
        long t0 = System.nanoTime();
        start.run();
        long end = t0 + 10_000_000_000L;
        int onset;
        while ((onset = monitor.firstAbove(from, AUDIBLE)) < 0) {
            if (System.nanoTime() > end) throw new IllegalStateException("no sound");
            Thread.sleep(1);
        }
        return (monitor.arrivalNanos(onset) - t0) / 1e6;
    }

    private static void awaitSilence() throws Exception {
        while (true) {
            int from = monitor.recordFor(300);
            if (SoundMonitor.rms(monitor.samples(from, from + SoundMonitor.RATE * 3 / 10)) < 1e-4) return;
        }
    }

    private static double median(double[] x) {
        double[] s = x.clone();
        Arrays.sort(s);
        return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    }

    private interface Trial {
        double run() throws Exception;
    }

    private static double report(String what, Trial trial) throws Exception {
        trial.run();  // warm-up: plug-in loading, the server's first stream
        double[] ms = new double[RUNS];
        for (int i = 0; i < RUNS; i++) ms[i] = trial.run();
        double[] sorted = ms.clone();
        Arrays.sort(sorted);
        System.out.printf("%-40s median %7.1f ms  (min %.1f, max %.1f)%n", what, median(ms), sorted[0],
                sorted[RUNS - 1]);
        figure(what, median(ms));
        return median(ms);
    }

    private static void figure(String what, double ms) {
        System.out.printf("figure\t%s\t%.1f%n", what, ms);
    }

    /** A one-shot player's start-up: from launching it to its first audible sample. */
    private static double launchToSound(String... command) throws Exception {
        Process[] p = new Process[1];
        try {
            return msToSound(() -> p[0] = start(command));
        } finally {
            if (p[0] != null) {
                p[0].destroy();
                // A player stuck in its sink does not end on SIGTERM.
                if (!p[0].waitFor(5, java.util.concurrent.TimeUnit.SECONDS)) p[0].destroyForcibly().waitFor();
            }
        }
    }

    private static Process start(String... command) throws Exception {
        return new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
    }

    public static void main(String[] args) throws Exception {
        Path media = Path.of(args[0]);
        String tone = media.resolve("tone.wav").toString();
        String toneUrl = media.resolve("tone.wav").toUri().toASCIIString();
        monitor = SoundMonitor.start();

        double layerStart = report("AVPlayer start -> audible", () -> {
            long player = AVPlayer.open(toneUrl);
            try {
                return msToSound(() -> AVPlayer.start(player));
            } finally {
                AVPlayer.close(player);
            }
        });
        long again = AVPlayer.open(toneUrl);
        double layerAgain = report("AVPlayer start after stop, setTime(0)", () -> {
            double ms = msToSound(() -> AVPlayer.start(again));
            AVPlayer.stop(again);
            AVPlayer.setTime(again, 0);
            return ms;
        });
        AVPlayer.close(again);
        double layerOpen = report("AVPlayer open + start -> audible", () -> {
            long[] player = new long[1];
            try {
                return msToSound(() -> {
                    player[0] = AVPlayer.open(toneUrl);
                    AVPlayer.start(player[0]);
                });
            } finally {
                AVPlayer.close(player[0]);
            }
        });

        double playbinFirst = report("playbin first PLAYING -> audible", () -> {
            Process peer = start(args[2], toneUrl);
            BufferedReader out = new BufferedReader(new InputStreamReader(peer.getInputStream(), StandardCharsets.UTF_8));
            PrintStream in = new PrintStream(peer.getOutputStream(), true, StandardCharsets.UTF_8);
            if (!"ready".equals(out.readLine())) throw new IllegalStateException("the playbin peer did not preroll");
            double ms = msToSound(() -> in.println("play"));
            in.close();
            peer.waitFor();
            return ms;
        });
        Process peer = start(args[2], toneUrl);
        BufferedReader peerOut = new BufferedReader(new InputStreamReader(peer.getInputStream(), StandardCharsets.UTF_8));
        PrintStream peerIn = new PrintStream(peer.getOutputStream(), true, StandardCharsets.UTF_8);
        if (!"ready".equals(peerOut.readLine())) throw new IllegalStateException("the playbin peer did not preroll");
        double playbinAgain = report("playbin PLAYING after PAUSED, seek to 0", () -> {
            double ms = msToSound(() -> peerIn.println("play"));
            peerOut.readLine();
            peerIn.println("rewind");
            peerOut.readLine();
            return ms;
        });
        peerIn.close();
        peer.waitFor();

        double paplay = report("paplay launch -> audible", () -> launchToSound("paplay", tone));
        if ("pipewire".equals(System.getenv("LAYER_TEST_SOUND_SERVER"))) {
            double pwPlay = report("pw-play launch -> audible", () -> launchToSound("pw-play", tone));
            System.out.printf("AVPlayer open + start against pw-play: %+.1f ms%n", layerOpen - pwPlay);
        }
        String sink = System.getenv("LAYER_AUDIO_SINK");
        double launch = report("gst-launch-1.0 playbin launch -> audible", () -> sink == null || sink.isEmpty()
                ? launchToSound("gst-launch-1.0", "-q", "playbin", "uri=" + toneUrl)
                : launchToSound("gst-launch-1.0", "-q", "playbin", "uri=" + toneUrl, "audio-sink=" + sink));
        System.out.printf("AVPlayer adds to playbin: first start %+.1f ms, start again %+.1f ms (goal: at most 50)%n",
                layerStart - playbinFirst, layerAgain - playbinAgain);
        System.out.printf("AVPlayer open + start against gst-launch-1.0 playbin: %+.1f ms; against paplay: %+.1f ms%n",
                layerOpen - launch, layerOpen - paplay);

        // getTime against the position heard: a tone rising 100 Hz a second tells the position.
        long player = AVPlayer.open(Path.of(args[1]).toUri().toASCIIString());
        awaitSilence();
        AVPlayer.start(player);
        Thread.sleep(500);
        int n = 20;
        long[] when = new long[n];
        long[] reported = new long[n];
        for (int i = 0; i < n; i++) {
            when[i] = System.nanoTime();
            reported[i] = AVPlayer.getTime(player);
            Thread.sleep(150);
        }
        Thread.sleep(200);
        AVPlayer.close(player);
        double[] aheadMs = new double[n];
        int half = SoundMonitor.RATE / 50;  // 20 ms each side
        for (int i = 0; i < n; i++) {
            int at = monitor.indexAt(when[i]);
            double hz = SoundMonitor.frequency(monitor.samples(at - half, at + half));
            aheadMs[i] = reported[i] - (hz - 200.0) / 100.0 * 1000.0;
        }
        double[] sorted = aheadMs.clone();
        Arrays.sort(sorted);
        System.out.printf("getTime ahead of the audible position: median %.1f ms (min %.1f, max %.1f, %d readings)%n",
                median(aheadMs), sorted[0], sorted[n - 1], n);
        figure("getTime ahead of the audible position", median(aheadMs));
        monitor.close();
    }
}

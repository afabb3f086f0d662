import com.brindlex.core.lang.SpellCheckerOSX;
import com.brindlex.core.osx.FileTag;
import com.brindlex.core.osx.UserNotificationCenter;
import com.brindlex.morvantik.math.NativeFFT;
import com.brindlex.morvantik.player.AVPlayer;
import com.brindlex.pelquor.CACodecInputStream;
import com.brindlex.pelquor.CAURLInputStream;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioSystem;

/**
 * Runs each service of the layer in a loop in one JVM and watches the process: resident memory,
 * open descriptors and threads before, after a warm-up (a tenth of the loop) and at the end.
 * After the warm-up, memory may grow by at most 5 % or 20 MB, whichever is larger, and
 * descriptors and threads must come back to where they were.
 *
 * <p>usage: Soak SCALE FIXTURE_DIR PLAY_FILE WORK_DIR [SERVICE...] — SCALE 1 runs the full
 * counts (10,000 decodes, 10,000 player cycles and 1,000 plays, 1,000,000 FFTs, 100,000
 * spelling checks, 10,000 tag writes, 1,000 notifications); a small SCALE is the short form.
 * Exit status 1 when a service breaks a limit.
 */
public final class Soak {
    private Soak() {}

    interface Operation {
        void run(int i) throws Exception;
    }

    record Sample(long rssKiB, int descriptors, int threads) {
        static Sample take() throws IOException {
            long rss = 0;
            int threads = 0;
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) rss = Long.parseLong(line.replaceAll("\\D", ""));
                if (line.startsWith("Threads:")) threads = Integer.parseInt(line.replaceAll("\\D", ""));
            }
            String[] fds = new File("/proc/self/fd").list();
            return new Sample(rss, fds == null ? -1 : fds.length, threads);
        }

        @Override
        public String toString() {
            return String.format(Locale.ROOT, "RSS %7.1f MB, %4d descriptors, %3d threads", rssKiB / 1024.0,
                    descriptors, threads);
        }
    }

    private static boolean failed = false;

    /**
     * Some threads (GStreamer's, the JVM's) end a moment after their last use, and direct
     * buffers give their memory back when their cleaners have run after a collection.
     */
    private static Sample settled(Sample target) throws Exception {
        for (int i = 0; i < 3; i++) {
            System.gc();
            Thread.sleep(200);
        }
        Sample s = Sample.take();
        for (int i = 0; i < 50 && (s.descriptors > target.descriptors || s.threads > target.threads); i++) {
            System.gc();
            Thread.sleep(100);
            s = Sample.take();
        }
        return s;
    }

    private static void soak(String name, int count, Operation operation) throws Exception {
        int warmUp = Math.max(1, count / 10);
        Sample before = Sample.take();
        long start = System.nanoTime();
        for (int i = 0; i < warmUp; i++) operation.run(i);
        Sample warm = settled(before);
        for (int i = warmUp; i < count; i++) operation.run(i);
        Sample end = settled(warm);
        double seconds = (System.nanoTime() - start) / 1e9;
        long growthLimitKiB = Math.max(warm.rssKiB / 20, 20 * 1024);
        List<String> broken = new ArrayList<>();
        if (end.rssKiB - warm.rssKiB > growthLimitKiB) broken.add("memory grew by more than the limit");
        if (end.descriptors > warm.descriptors) broken.add("descriptors left open");
        if (end.threads > warm.threads) broken.add("threads left running");
        System.out.printf(Locale.ROOT, "%-13s %,10d ops in %7.1f s%n  before   %s%n  warm-up  %s%n  end      %s%n"
                        + "  limits   RSS growth after warm-up <= %.1f MB (is %+.1f MB), descriptors <= %d, threads <= %d: %s%n",
                name, count, seconds, before, warm, end, growthLimitKiB / 1024.0, (end.rssKiB - warm.rssKiB) / 1024.0,
                warm.descriptors, warm.threads, broken.isEmpty() ? "held" : String.join(", ", broken));
        failed |= !broken.isEmpty();
    }

    private static int scaled(double scale, int full) {
        return Math.max(10, (int) Math.round(full * scale));
    }

    public static void main(String[] args) throws Exception {
        double scale = Double.parseDouble(args[0]);
        File[] fixtures = new File(args[1]).listFiles((d, n) -> !n.startsWith("bad-") && n.matches(".*\\.(wav|aiff|aifc|caf|mp3|aac|m4a|flac)"));
        java.util.Arrays.sort(fixtures);
        String play = new File(args[2]).toURI().toString();
        Path work = Path.of(args[3]);
        List<String> only = List.of(args).subList(4, args.length);
        // The source's rate, two channels of 16 bits.
        AudioFormat pcm = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16, 2, 4,
                AudioSystem.NOT_SPECIFIED, false);
        byte[] sink = new byte[65536];

        if (only.isEmpty() || only.contains("decode")) {
            soak("decode", scaled(scale, 10_000), i -> {
                String url = fixtures[i % fixtures.length].toURI().toString();
                try (CAURLInputStream file = new CAURLInputStream(url);
                     CACodecInputStream decoded = new CACodecInputStream(pcm, file)) {
                    while (decoded.read(sink) >= 0) {
                    }
                }
            });
        }
        if (only.isEmpty() || only.contains("player")) {
            soak("player-open", scaled(scale, 10_000), i -> AVPlayer.close(AVPlayer.open(play)));
            soak("player-play", scaled(scale, 1_000), i -> {
                long player = AVPlayer.open(play);
                AVPlayer.start(player);
                long end = System.nanoTime() + 5_000_000_000L;
                while (AVPlayer.isPlaying(player) && System.nanoTime() < end) Thread.sleep(5);
                AVPlayer.close(player);
            });
        }
        if (only.isEmpty() || only.contains("fft")) {
            int n = 1024;
            float[] x = new float[n];
            for (int k = 0; k < n; k++) x[k] = (float) Math.sin(k * 0.1);
            long setup = NativeFFT.init(n);
            soak("fft", scaled(scale, 1_000_000), i -> NativeFFT.realFFT(setup, true, n, x, null));
            NativeFFT.destroy(setup);
        }
        if (only.isEmpty() || only.contains("spelling")) {
            String text = "The quick brwon fox jumsp over the lazzy dog while the cat sleeps.";
            soak("spelling", scaled(scale, 100_000), i -> SpellCheckerOSX.nativeCheck(text, 0, "en_US"));
        }
        if (only.isEmpty() || only.contains("tags")) {
            Path file = Files.createTempFile(work, "soak", ".txt");
            String url = file.toUri().toString();
            soak("tags", scaled(scale, 10_000), i -> FileTag.setResourceValueForKey(url,
                    new String[] {"soak", "run " + i, "a,b"}, FileTag.TAG_NAMES_KEY));
            Files.delete(file);
        }
        if (only.isEmpty() || only.contains("notifications")) {
            soak("notifications", scaled(scale, 1_000),
                    i -> UserNotificationCenter.nativeDeliverNotification("soak " + i, null, "text " + i, null));
        }
        System.exit(failed ? 1 : 0);
    }
}

import com.brindlex.morvantik.player.AVPlayer;
import java.lang.management.ManagementFactory;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Time from open to a ready handle (median of 20 per file) and the CPU time
 * the process uses while playing 10 s of MP3, less the same process idling
 * for 10 s. usage: PlayerBench MEDIA_DIR
 */
public final class PlayerBench {
    private static final int OPENS = 20;

    private static long cpuNanos() {
        return ((com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean())
                .getProcessCpuTime();
    }

    private static double medianOpenMs(String url) throws Exception {
        AVPlayer.close(AVPlayer.open(url));  // warm-up: plugin loading, caches
        double[] ms = new double[OPENS];
        for (int i = 0; i < OPENS; i++) {
            long t0 = System.nanoTime();
            long player = AVPlayer.open(url);
            ms[i] = (System.nanoTime() - t0) / 1e6;
            AVPlayer.close(player);
        }
        Arrays.sort(ms);
        return (ms[OPENS / 2 - 1] + ms[OPENS / 2]) / 2;
    }

    private static double cpuPercentOver10s(Runnable during) throws Exception {
        long cpu0 = cpuNanos();
        long wall0 = System.nanoTime();
        during.run();
        Thread.sleep(10_000);
        return 100.0 * (cpuNanos() - cpu0) / (System.nanoTime() - wall0);
    }

    public static void main(String[] args) throws Exception {
        Path media = Paths.get(args[0]);
        for (String name : new String[] {"tone.mp3", "tone.m4a", "tone.flac", "tone.wav"}) {
            System.out.printf("open %s: median %.1f ms%n", name, medianOpenMs(media.resolve(name).toUri().toString()));
        }
        double idle = cpuPercentOver10s(() -> {});
        long player = AVPlayer.open(media.resolve("long.mp3").toUri().toString());
        double playing = cpuPercentOver10s(() -> AVPlayer.start(player));
        boolean stillPlaying = AVPlayer.isPlaying(player);
        AVPlayer.close(player);
        System.out.printf("play 10 s of MP3: %.2f%% of one core (the idle JVM's %.2f%% taken off)%s%n",
                playing - idle, idle, stillPlaying ? "" : " [ended early]");
    }
}

import com.brindlex.core.lang.SpellCheckerOSX;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

/**
 * Finds every misspelt word of a text with SpellCheckerOSX.nativeCheck, each search starting
 * where the last misspelt word ended, on THREADS threads at once (each walks the whole text), and
 * prints one line per run: seconds until every thread is done, calls and misspelt words per thread.
 * usage: java -Djava.library.path=OUT -cp OUT/native-layer.jar:. SpellingBench TEXT RUNS THREADS
 */
public final class SpellingBench {
    /** Calls and misspelt words of one walk through the text. */
    private static int[] walk(String text) {
        int calls = 0;
        int misspelt = 0;
        int offset = 0;
        while (true) {
            int[] range = SpellCheckerOSX.nativeCheck(text, offset, "en_US");
            calls++;
            if (range[0] < 0) {
                return new int[] {calls, misspelt};
            }
            misspelt++;
            offset = range[0] + range[1];
        }
    }

    public static void main(String[] args) throws Exception {
        String text = Files.readString(Path.of(args[0]), StandardCharsets.UTF_8);
        int runs = Integer.parseInt(args[1]);
        int threads = Integer.parseInt(args[2]);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            // Warm up every thread, so that each dictionary engine the threads need is loaded.
            runOnce(pool, threads, text.substring(0, 20_000));
            double[] seconds = new double[runs];
            for (int run = 0; run < runs; run++) {
                long start = System.nanoTime();
                int[] result = runOnce(pool, threads, text);
                seconds[run] = (System.nanoTime() - start) / 1e9;
                System.out.printf("run %d: %.3f s, %d threads, %d calls and %d misspelt each%n", run, seconds[run],
                        threads, result[0], result[1]);
            }
            Arrays.sort(seconds);
            System.out.printf("median %.3f s%n", seconds[runs / 2]);
        } finally {
            pool.shutdownNow();
        }
    }

    /** Every thread walks the text once, all starting together; the first thread's counts. */
    private static int[] runOnce(ExecutorService pool, int threads, String text) throws Exception {
        CountDownLatch go = new CountDownLatch(1);
        List<Future<int[]>> walks = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            Callable<int[]> task = () -> {
                go.await();
                return walk(text);
            };
            walks.add(pool.submit(task));
        }
        go.countDown();
        int[] first = walks.get(0).get();
        for (Future<int[]> other : walks) {
            if (!Arrays.equals(other.get(), first)) {
                throw new AssertionError("threads found different words");
            }
        }
        return first;
    }
}

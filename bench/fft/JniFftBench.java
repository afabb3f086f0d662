import com.brindlex.morvantik.math.NativeFFT;
import java.util.Arrays;
import java.util.Random;

/**
 * The whole NativeFFT.realFFT call (forward) as Java sees it: median ns per
 * call after the JIT has settled. Prints "n ns" lines for fft_bench to compare
 * with the kernel alone.
 */
public final class JniFftBench {
    public static void main(String[] args) {
        for (String arg : args) {
            int n = Integer.parseInt(arg);
            long setup = NativeFFT.init(n);
            float[] signal = new float[n];
            Random random = new Random(1);
            for (int i = 0; i < n; i++) {
                signal[i] = random.nextFloat() * 2 - 1;
            }
            int batch = Math.max(1, (1 << 16) / n);
            int reps = Math.max(51, Math.min(20001, (1 << 27) / (n * 20 * batch)));
            float sink = 0;
            // Two seconds of calls first, so the JIT and the heap have settled.
            for (long until = System.nanoTime() + 2_000_000_000L; System.nanoTime() < until; ) {
                sink += NativeFFT.realFFT(setup, true, n, signal, null)[0][1];
            }
            double[] samples = new double[reps];
            for (int r = 0; r < reps; r++) {
                long start = System.nanoTime();
                for (int b = 0; b < batch; b++) {
                    sink += NativeFFT.realFFT(setup, true, n, signal, null)[0][1];
                }
                samples[r] = (System.nanoTime() - start) / (double) batch;
            }
            Arrays.sort(samples);
            System.out.printf("%d %.0f%n", n, samples[reps / 2]);
            if (sink == 12345.678f) {
                System.out.println();
            }
            NativeFFT.destroy(setup);
        }
    }
}

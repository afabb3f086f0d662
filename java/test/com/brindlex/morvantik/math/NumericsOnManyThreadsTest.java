package com.brindlex.morvantik.math;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.brindlex.testing.ManyThreads;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * FFT set-ups and NNLS solves from {@link ManyThreads#THREADS} Java threads at once: every result is the one a
 * single thread computes, to the last bit.
 */
class NumericsOnManyThreadsTest {
    /** The lengths set up: the smallest, odd and even powers, and one beyond the caches of a core. */
    private static final int[] LENGTHS = {4, 8, 32, 512, 1024, 1 << 13, 1 << 16};
    private static final int ROUNDS = 4;

    /** Forward then inverse of a seeded signal of every length, on set-ups made with {@code setUp}. */
    private static List<float[]> transformsOfEveryLength(int seed, java.util.function.IntToLongFunction setUp) {
        List<float[]> out = new ArrayList<>();
        for (int n : LENGTHS) {
            long handle = setUp.applyAsLong(n);
            float[] signal = NativeFFTTest.randomSignal(n, seed * 31L + n);
            float[][] spectrum = NativeFFT.realFFT(handle, true, n, signal, null);
            float[][] back = NativeFFT.realFFT(handle, false, n, spectrum[0], spectrum[1]);
            out.add(spectrum[0]);
            out.add(spectrum[1]);
            out.add(back[0]);
        }
        return out;
    }

    @Test
    void setUpsMadeUsedAndDestroyedOnEveryThreadGiveTheTransformsOfOneThread() throws Exception {
        // One set-up of every length shared by all threads, beside the ones each thread makes for itself.
        long[] shared = new long[LENGTHS.length];
        for (int i = 0; i < LENGTHS.length; i++) {
            shared[i] = NativeFFT.init(LENGTHS[i]);
            assertNotEquals(0L, shared[i]);
        }
        try {
            List<List<float[]>> expected = new ArrayList<>();
            for (int t = 0; t < ManyThreads.THREADS; t++) {
                expected.add(transformsOfEveryLength(t, n -> shared[indexOf(n)]));
            }
            List<List<List<float[]>>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
                List<List<float[]>> mine = new ArrayList<>();
                for (int round = 0; round < ROUNDS; round++) {
                    List<Long> own = new ArrayList<>();
                    mine.add(transformsOfEveryLength(t, n -> {
                        long handle = NativeFFT.init(n);
                        own.add(handle);
                        return handle;
                    }));
                    mine.add(transformsOfEveryLength(t, n -> shared[indexOf(n)]));
                    for (long handle : own) {
                        NativeFFT.destroy(handle);
                    }
                }
                return mine;
            });
            for (int t = 0; t < got.size(); t++) {
                for (List<float[]> result : got.get(t)) {
                    assertEquals(expected.get(t).size(), result.size());
                    for (int k = 0; k < result.size(); k++) {
                        assertArrayEquals(expected.get(t).get(k), result.get(k), "thread " + t + ", output " + k);
                    }
                }
            }
        } finally {
            for (long handle : shared) {
                NativeFFT.destroy(handle);
            }
        }
    }

    private static int indexOf(int n) {
        for (int i = 0; i < LENGTHS.length; i++) {
            if (LENGTHS[i] == n) return i;
        }
        throw new IllegalArgumentException("no set-up of length " + n);
    }

    /** A seeded problem: a, b, and the status and arrays the solve leaves. */
    private record Solved(int status, float[] a, float[] b, float[] x) {}

    private static Solved solve(long seed) {
        Random random = new Random(seed);
        int m = 8 + random.nextInt(60);
        int n = 1 + random.nextInt(40);
        float[] a = NativeFFTTest.randomSignal(m * n, seed);
        float[] b = NativeFFTTest.randomSignal(m, seed + 1);
        float[] x = new float[n];
        int status = NNLS.solve(a, m, m, n, b, x);
        return new Solved(status, a, b, x);
    }

    @Test
    void nnlsOnEveryThreadGivesTheSolutionsOfOneThread() throws Exception {
        int problems = 200;
        List<Solved> expected = new ArrayList<>();
        for (int p = 0; p < problems; p++) {
            expected.add(solve(p));
        }
        List<List<Solved>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
            List<Solved> mine = new ArrayList<>();
            for (int i = 0; i < problems; i++) {
                mine.add(solve((t + i) % problems));
            }
            return mine;
        });
        for (int t = 0; t < got.size(); t++) {
            for (int i = 0; i < problems; i++) {
                Solved e = expected.get((t + i) % problems);
                Solved g = got.get(t).get(i);
                String where = "thread " + t + ", problem " + (t + i) % problems;
                assertEquals(e.status(), g.status(), where);
                assertArrayEquals(e.x(), g.x(), where + ": x");
                assertArrayEquals(e.a(), g.a(), where + ": the factorisation in a");
                assertArrayEquals(e.b(), g.b(), where + ": Q'b");
            }
        }
    }
}

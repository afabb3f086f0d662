package com.brindlex.morvantik.math;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

class NativeFFTTest {
    private final List<Long> setups = new ArrayList<>();

    private long setup(int n) {
        long handle = NativeFFT.init(n);
        assertNotEquals(0L, handle);
        setups.add(handle);
        return handle;
    }

    @AfterEach
    void destroySetups() {
        for (long handle : setups) {
            NativeFFT.destroy(handle);
        }
    }

    @ParameterizedTest(name = "init({0})")
    @CsvSource({
        "3, Number of samples is less than 4.",
        "0, Number of samples is less than 4.",
        "-8, Number of samples is less than 4.",
        "-2147483648, Number of samples is less than 4.",
        "12, Number of samples is not a power of 2.",
        "2147483647, Number of samples is not a power of 2."
    })
    void initRejectsLengthsInOrder(int n, String message) {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> NativeFFT.init(n));
        assertEquals(message, e.getMessage());
    }

    @Test
    void aSetUpThatCannotBeMadeRaisesOutOfMemoryAndTheJvmGoesOn() {
        OutOfMemoryError e = assertThrows(OutOfMemoryError.class, () -> NativeFFT.init(1 << 30));
        assertEquals("FFT_Setup failed to allocate enough memory for the real FFT.", e.getMessage());
        assertArrayEquals(new float[] {4, 0, 0, 0}, NativeFFT.realFFT(setup(4), true, 4, new float[] {1, 1, 1, 1}, null)[0]);
    }

    @Test
    void destroyOfZeroDoesNothing() {
        NativeFFT.destroy(0);
    }

    static Stream<Arguments> smallForwardCases() {
        return Stream.of(
                Arguments.of("impulse", new float[] {1, 0, 0, 0}, new float[] {1, 1, 1, 1}, new float[] {0, 0, 0, 0}),
                Arguments.of("constant", new float[] {1, 1, 1, 1}, new float[] {4, 0, 0, 0}, new float[] {0, 0, 0, 0}),
                Arguments.of("sine", new float[] {0, 1, 0, -1}, new float[] {0, 0, 0, 0}, new float[] {0, -2, 0, 2}),
                Arguments.of("longer array: only the first n values", new float[] {0, 1, 0, -1, 9, 9, 9, 9},
                        new float[] {0, 0, 0, 0}, new float[] {0, -2, 0, 2}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("smallForwardCases")
    void forwardOfSmallSignals(String name, float[] signal, float[] re, float[] im) {
        float[][] spectrum = NativeFFT.realFFT(setup(4), true, 4, signal, null);
        assertEquals(2, spectrum.length);
        assertArrayEquals(re, spectrum[0], 1e-6f);
        assertArrayEquals(im, spectrum[1], 1e-6f);
    }

    @Test
    void inverseIgnoresTheImaginaryPartsItCannotUse() {
        long handle = setup(4);
        float[][] plain = NativeFFT.realFFT(handle, false, 4, new float[] {0, 0, 0, 0}, new float[] {0, -2, 0, 2});
        assertArrayEquals(new float[] {0, 1, 0, -1}, plain[0], 1e-6f);
        assertArrayEquals(new float[] {0, 0, 0, 0}, plain[1]);
        // I[0], I[n/2] and the upper half are read but not used.
        float[][] changed = NativeFFT.realFFT(handle, false, 4, new float[] {0, 0, 0, 0}, new float[] {5, -2, 7, -3});
        assertArrayEquals(plain[0], changed[0]);
        assertArrayEquals(plain[1], changed[1]);
        // The inverse uses R[n/2] (the Nyquist value) but not the upper half of R.
        float[][] nyquist = NativeFFT.realFFT(handle, false, 4, new float[] {0, 0, 4, 8}, new float[4]);
        assertArrayEquals(new float[] {1, -1, 1, -1}, nyquist[0], 1e-6f);
    }

    @Test
    void shortArraysAreRejected() {
        long handle = setup(4);
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(handle, true, 4, new float[3], null));
        assertThrows(IllegalArgumentException.class,
                () -> NativeFFT.realFFT(handle, false, 4, new float[3], new float[4]));
        assertThrows(ArrayIndexOutOfBoundsException.class,
                () -> NativeFFT.realFFT(handle, false, 4, new float[4], new float[3]));
    }

    @Test
    void callsThatDoNotFitTheSetUpRaiseInsteadOfReadingWildMemory() {
        long handle = setup(8);
        float[] signal = new float[64];
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(0, true, 8, signal, null));
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(handle, true, 16, signal, null));
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(handle, true, 6, signal, null));
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(handle, true, 8, null, null));
        assertThrows(IllegalArgumentException.class, () -> NativeFFT.realFFT(handle, false, 8, signal, null));
        // A shorter power of two is a transform the set-up can serve.
        assertArrayEquals(new float[] {1, 1, 1, 1}, NativeFFT.realFFT(handle, true, 4, new float[] {1, 0, 0, 0}, null)[0]);
    }

    @Test
    void matchesADoublePrecisionReferenceAndComesBack() {
        int[] log2Lengths = IntStream.concat(IntStream.rangeClosed(2, 16), IntStream.of(18, 20)).toArray();
        for (int log2n : log2Lengths) {
            int n = 1 << log2n;
            long handle = setup(n);
            float[] signal = randomSignal(n, log2n);
            float[][] spectrum = NativeFFT.realFFT(handle, true, n, signal, null);

            double[] wantRe = new double[n];
            double[] wantIm = new double[n];
            for (int i = 0; i < n; i++) {
                wantRe[i] = signal[i];
            }
            referenceFft(wantRe, wantIm);
            double error = 0;
            double norm = 0;
            for (int k = 0; k < n; k++) {
                error += sq(spectrum[0][k] - wantRe[k]) + sq(spectrum[1][k] - wantIm[k]);
                norm += sq(wantRe[k]) + sq(wantIm[k]);
            }
            double forwardError = Math.sqrt(error / norm);
            assertTrue(forwardError < 1e-7 * log2n, "n = " + n + ": relative RMS error " + forwardError);
            assertEquals(0f, spectrum[1][0]);
            assertEquals(0f, spectrum[1][n / 2]);

            float[][] back = NativeFFT.realFFT(handle, false, n, spectrum[0], spectrum[1]);
            error = 0;
            norm = 0;
            for (int i = 0; i < n; i++) {
                error += sq(back[0][i] - signal[i]);
                norm += sq(signal[i]);
                assertEquals(0f, back[1][i]);
            }
            double inverseError = Math.sqrt(error / norm);
            assertTrue(inverseError < 1e-7 * log2n, "n = " + n + ": inverse relative RMS error " + inverseError);
        }
    }

    @Test
    void threadsSharingOneSetUpGetTheResultsOfOne() throws Exception {
        int n = 1 << 14;
        long handle = setup(n);
        float[][] signals = new float[16][];
        float[][][] expected = new float[16][][];
        for (int s = 0; s < signals.length; s++) {
            signals[s] = randomSignal(n, 1000 + s);
            expected[s] = NativeFFT.realFFT(handle, s % 2 == 0, n, signals[s], signals[s]);
        }
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int task = 0; task < 64; task++) {
                int s = task % signals.length;
                results.add(pool.submit(() -> {
                    for (int round = 0; round < 20; round++) {
                        float[][] got = NativeFFT.realFFT(handle, s % 2 == 0, n, signals[s], signals[s]);
                        if (!java.util.Arrays.equals(got[0], expected[s][0])
                                || !java.util.Arrays.equals(got[1], expected[s][1])) {
                            return false;
                        }
                    }
                    return true;
                }));
            }
            for (Future<Boolean> result : results) {
                assertTrue(result.get());
            }
        } finally {
            pool.shutdown();
        }
    }

    static float[] randomSignal(int n, long seed) {
        Random random = new Random(seed);
        float[] x = new float[n];
        for (int i = 0; i < n; i++) {
            x[i] = random.nextFloat() * 2 - 1;
        }
        return x;
    }

    private static double sq(double v) {
        return v * v;
    }

    // Iterative radix-2 complex FFT in double precision (e^-), in place.
    private static void referenceFft(double[] re, double[] im) {
        int n = re.length;
        for (int i = 1, j = 0; i < n; i++) {
            int bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1) {
                j ^= bit;
            }
            j |= bit;
            if (i < j) {
                double t = re[i];
                re[i] = re[j];
                re[j] = t;
                t = im[i];
                im[i] = im[j];
                im[j] = t;
            }
        }
        for (int len = 2; len <= n; len <<= 1) {
            for (int k = 0; k < len / 2; k++) {
                double angle = -2 * Math.PI * k / len;
                double wr = Math.cos(angle);
                double wi = Math.sin(angle);
                for (int start = 0; start < n; start += len) {
                    int a = start + k;
                    int b = a + len / 2;
                    double xr = re[b] * wr - im[b] * wi;
                    double xi = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - xr;
                    im[b] = im[a] - xi;
                    re[a] += xr;
                    im[a] += xi;
                }
            }
        }
    }
}

package com.brindlex.morvantik.math;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.api.Test;

class NNLSTest {
    static Stream<Arguments> smallProblems() {
        return Stream.of(
                Arguments.of("scalar", new float[] {2}, 1, 1, new float[] {4}, new float[] {2}),
                Arguments.of("negative dual", new float[] {1}, 1, 1, new float[] {-1}, new float[] {0}),
                Arguments.of("identity", new float[] {1, 0, 0, 1}, 2, 2, new float[] {1, -1}, new float[] {1, 0}),
                Arguments.of("enters and leaves", new float[] {-1, 2, -1, 1}, 2, 2, new float[] {-1, 0},
                        new float[] {0, 0.5f}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("smallProblems")
    void solvesSmallProblems(String name, float[] a, int m, int n, float[] b, float[] expected) {
        float[] x = new float[n];
        assertEquals(NNLS.SOLVED, NNLS.solve(a, m, m, n, b, x));
        assertArrayEquals(expected, x, 1e-6f);
    }

    @Test
    void writesTheFactorisationBackIntoTheCallersArrays() {
        float[] a = {-1, 2, -1, 1};
        float[] b = {-1, 0};
        float[] x = new float[2];
        assertEquals(NNLS.SOLVED, NNLS.solve(a, 2, 2, 2, b, x));
        assertTrue(a[0] != -1 || a[1] != 2, "a holds Q'A");
        // |Q'b| = |b|; the residual entry is b(2) = +-sqrt(0.5).
        assertEquals(Math.sqrt(0.5), Math.abs(b[1]), 1e-6);
    }

    @Test
    void extraRowsOfALeadingDimensionAreNotTouched() {
        float s = 12345f;
        float[] a = {-1, 2, s, -1, 1, s};
        float[] x = new float[2];
        assertEquals(NNLS.SOLVED, NNLS.solve(a, 3, 2, 2, new float[] {-1, 0}, x));
        assertEquals(0.5f, x[1], 1e-6f);
        assertEquals(s, a[2]);
        assertEquals(s, a[5]);
    }

    static Stream<Arguments> badInput() {
        return Stream.of(
                Arguments.of("m = 0", new float[4], 2, 0, 2, new float[2], new float[2]),
                Arguments.of("n = 0", new float[4], 2, 2, 0, new float[2], new float[2]),
                Arguments.of("mda < m", new float[100], 1, 2, 2, new float[2], new float[2]),
                Arguments.of("a too short", new float[3], 2, 2, 2, new float[2], new float[2]),
                Arguments.of("a too short for mda", new float[5], 4, 2, 2, new float[2], new float[2]),
                Arguments.of("b too short", new float[4], 2, 2, 2, new float[1], new float[2]),
                Arguments.of("x too short", new float[4], 2, 2, 2, new float[2], new float[1]),
                Arguments.of("huge sizes", new float[4], Integer.MAX_VALUE, Integer.MAX_VALUE, 2, new float[2],
                        new float[2]),
                Arguments.of("null a", null, 2, 2, 2, new float[2], new float[2]),
                Arguments.of("null b", new float[4], 2, 2, 2, null, new float[2]),
                Arguments.of("null x", new float[4], 2, 2, 2, new float[2], null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badInput")
    void badInputReturnsTwoAndChangesNothing(String name, float[] a, int mda, int m, int n, float[] b, float[] x) {
        fill(a, 3f);
        fill(b, 5f);
        fill(x, -7f);
        assertEquals(NNLS.BAD_DIMENSIONS, NNLS.solve(a, mda, m, n, b, x));
        for (float[] array : new float[][] {a, b, x}) {
            if (array != null) {
                float first = array[0];
                for (float v : array) {
                    assertEquals(first, v);
                }
            }
        }
    }

    @Test
    void iterationLimitOrSolvedOnLargerRandomProblems() {
        Random random = new Random(42);
        for (int trial = 0; trial < 20; trial++) {
            int m = 1 + random.nextInt(60);
            int n = 1 + random.nextInt(60);
            float[] a = new float[m * n];
            float[] b = new float[m];
            for (int i = 0; i < a.length; i++) {
                a[i] = (float) random.nextGaussian();
            }
            for (int i = 0; i < m; i++) {
                b[i] = (float) random.nextGaussian();
            }
            float[] x = new float[n];
            int status = NNLS.solve(a, m, m, n, b, x);
            assertTrue(status == NNLS.SOLVED || status == NNLS.ITERATION_LIMIT, "status " + status);
            for (float v : x) {
                assertTrue(v >= 0, "x >= 0");
            }
        }
    }

    private static void fill(float[] array, float value) {
        if (array != null) {
            java.util.Arrays.fill(array, value);
        }
    }
}

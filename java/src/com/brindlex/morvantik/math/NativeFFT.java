package com.brindlex.morvantik.math;

/**
 * Real FFT of a fixed power-of-two length in single precision, computed by the
 * native library on a prepared set-up.
 *
 * <p>Forward, for a signal x of n values: R[k] = Re X[k], I[k] = Im X[k] with
 * X[k] = sum_j x[j] e^(-2 pi i jk/n), for all k = 0 ... n-1 (no normalisation; the
 * upper half mirrors the lower one). Inverse, from R and I: x[j] = (1/n) sum_k
 * Y[k] e^(+2 pi i jk/n), with Y built from R[0 ... n/2] and I[1 ... n/2-1]; the
 * imaginary output is n zeros.
 *
 * <p>A set-up may serve transforms on several threads at once; it must not be
 * destroyed while one runs, and only once.
 */
public final class NativeFFT {
    static {
        System.loadLibrary("morvantik");
    }

    private NativeFFT() {}

    /**
     * Prepares transforms of {@code n} points.
     *
     * @return the set-up handle
     * @throws IllegalArgumentException when n is below 4 or not a power of two
     * @throws OutOfMemoryError when the set-up cannot be allocated
     */
    public static native long init(int n);

    /** Frees a set-up; 0 is ignored. */
    public static native void destroy(long setup);

    /**
     * Transforms with a set-up made by {@link #init} for the same {@code n}.
     * Forward reads the first n values of {@code real} ({@code imag} may be
     * null); inverse reads the first n values of both.
     *
     * @return two new arrays of n values: the real and the imaginary output
     * @throws IllegalArgumentException when {@code real} holds fewer than n values
     * @throws ArrayIndexOutOfBoundsException when, inverse, {@code imag} does
     */
    public static native float[][] realFFT(long setup, boolean forward, int n, float[] real, float[] imag);
}

package com.brindlex.examples.analyser.analysis;

import com.brindlex.morvantik.math.NativeFFT;

/**
 * Short-time spectra of a mono signal through the native real FFT: Hann
 * windowed frames of {@link #SIZE} samples every {@link #HOP} samples. Hands
 * every frame's magnitudes to a listener (the spectrogram).
 */
final class Spectrum implements AutoCloseable {
    static final int SIZE = 4096;
    static final int HOP = 2048;

    private final long setup;
    private final float[] window = new float[SIZE];
    private final float[] frame = new float[SIZE];
    private final java.util.function.Consumer<float[]> frames;
    private final float[] pending = new float[SIZE];
    private final float[] magnitudes = new float[SIZE / 2];
    private int pendingCount;

    /** {@code frames} receives each frame's SIZE / 2 magnitudes, in an array used again for the next frame. */
    Spectrum(java.util.function.Consumer<float[]> frames) {
        this.frames = frames;
        setup = NativeFFT.init(SIZE);
        for (int i = 0; i < SIZE; i++) {
            window[i] = (float) (0.5 - 0.5 * Math.cos(2 * Math.PI * i / SIZE));
        }
    }

    /** Adds mono samples (any scale); completes as many frames as they allow. */
    void add(float[] mono, int count) {
        for (int i = 0; i < count; i++) {
            pending[pendingCount++] = mono[i];
            if (pendingCount == SIZE) {
                transformPending();
                System.arraycopy(pending, HOP, pending, 0, SIZE - HOP);
                pendingCount = SIZE - HOP;
            }
        }
    }

    private void transformPending() {
        for (int i = 0; i < SIZE; i++) {
            frame[i] = pending[i] * window[i];
        }
        float[][] spectrum = NativeFFT.realFFT(setup, true, SIZE, frame, null);
        for (int k = 0; k < SIZE / 2; k++) {
            float re = spectrum[0][k];
            float im = spectrum[1][k];
            magnitudes[k] = (float) Math.sqrt(re * re + im * im);
        }
        frames.accept(magnitudes);
    }

    @Override
    public void close() {
        NativeFFT.destroy(setup);
    }
}

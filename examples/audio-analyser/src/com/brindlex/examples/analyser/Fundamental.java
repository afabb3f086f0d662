package com.brindlex.examples.analyser;

import com.brindlex.morvantik.math.NNLS;

/**
 * The strongest fundamental of an average magnitude spectrum: the spectrum is
 * fitted as a non-negative mixture of harmonic templates (one per candidate
 * fundamental, harmonics with weights 1/h), and the candidate with the most
 * weight wins. Its frequency is then refined on the spectrum itself.
 */
final class Fundamental {
    private static final double LOWEST = 50;
    private static final double HIGHEST = 2000;
    private static final double STEPS_PER_OCTAVE = 96;  // eighth-tones
    private static final double MAX_FREQUENCY = 6000;
    private static final int HARMONICS = 8;

    private Fundamental() {}

    /** Returns the fundamental in hertz, or NaN when the spectrum is silent. */
    static double estimate(double[] magnitudes, double sampleRate, int fftSize) {
        double binHz = sampleRate / fftSize;
        int bins = (int) Math.min(magnitudes.length, MAX_FREQUENCY / binHz);
        int candidates = (int) Math.floor(STEPS_PER_OCTAVE * Math.log(HIGHEST / LOWEST) / Math.log(2)) + 1;
        double energy = 0;
        for (int k = 0; k < bins; k++) {
            energy += magnitudes[k];
        }
        if (energy == 0 || bins < 8) {
            return Double.NaN;
        }

        float[] a = new float[bins * candidates];
        double[] frequency = new double[candidates];
        for (int j = 0; j < candidates; j++) {
            frequency[j] = LOWEST * Math.pow(2, j / STEPS_PER_OCTAVE);
            for (int h = 1; h <= HARMONICS; h++) {
                double centre = h * frequency[j] / binHz;
                // A Hann window's main lobe is four bins wide.
                for (int k = (int) Math.floor(centre - 2); k <= (int) Math.ceil(centre + 2); k++) {
                    if (k >= 0 && k < bins) {
                        double d = (k - centre) / 2;
                        a[k + j * bins] += (float) (Math.max(0, 1 - d * d) / h);
                    }
                }
            }
        }
        float[] b = new float[bins];
        for (int k = 0; k < bins; k++) {
            b[k] = (float) (magnitudes[k] / energy);
        }
        float[] x = new float[candidates];
        NNLS.solve(a, bins, bins, candidates, b, x);

        int best = 0;
        for (int j = 1; j < candidates; j++) {
            if (x[j] > x[best]) {
                best = j;
            }
        }
        return x[best] > 0 ? refine(magnitudes, frequency[best], binHz) : Double.NaN;
    }

    /**
     * The spectral peak nearest the candidate, interpolated on a parabola
     * through the logarithms of the three bins around it (closer to a
     * windowed sine's main lobe than a parabola through the magnitudes).
     */
    private static double refine(double[] magnitudes, double candidate, double binHz) {
        int centre = (int) Math.round(candidate / binHz);
        int peak = centre;
        for (int k = Math.max(1, centre - 3); k <= Math.min(magnitudes.length - 2, centre + 3); k++) {
            if (magnitudes[k] > magnitudes[peak]) {
                peak = k;
            }
        }
        if (peak < 1 || peak >= magnitudes.length - 1) {
            return candidate;
        }
        double floor = 1e-30;
        double l = Math.log(Math.max(floor, magnitudes[peak - 1]));
        double c = Math.log(Math.max(floor, magnitudes[peak]));
        double r = Math.log(Math.max(floor, magnitudes[peak + 1]));
        double denominator = l - 2 * c + r;
        double offset = denominator == 0 ? 0 : 0.5 * (l - r) / denominator;
        return (peak + offset) * binHz;
    }
}

package com.brindlex.examples.analyser.analysis;

/**
 * The true peak of 16-bit PCM in dBTP (ITU-R BS.1770-4, Annex 2): the highest
 * absolute value of the signal reconstructed between its samples, found by
 * oversampling each channel {@link #FACTOR} times with a windowed-sinc
 * interpolator. Its phase 0 is the samples themselves, so the true peak is
 * never below the sample peak. Not thread-safe.
 */
final class TruePeak {
    static final int FACTOR = 4;
    /** Input samples each interpolated value is made from. */
    private static final int TAPS = 32;
    private static final double KAISER_BETA = 8;

    /** coefficients[p - 1][k]: phase p (1 .. FACTOR - 1), applied to the k-th newest sample. */
    private static final double[][] COEFFICIENTS = design();

    private final int channels;
    /** Per channel, the last TAPS samples twice over, so that any TAPS in a row lie in one run. */
    private final double[][] history;
    private int position;
    private double peak;

    TruePeak(int channels) {
        this.channels = channels;
        history = new double[channels][2 * TAPS];
    }

    /** Adds interleaved frames. */
    void add(short[] samples, int frameCount) {
        for (int f = 0; f < frameCount; f++) {
            position = (position + 1) % TAPS;
            for (int c = 0; c < channels; c++) {
                double x = samples[f * channels + c] / 32768.0;
                double[] h = history[c];
                h[position] = x;
                h[position + TAPS] = x;
                peak = Math.max(peak, Math.abs(x));
                // h[position + TAPS - k] is the k-th newest sample, k = 0 .. TAPS - 1.
                for (double[] phase : COEFFICIENTS) {
                    double sum = 0;
                    for (int k = 0; k < TAPS; k++) {
                        sum += phase[k] * h[position + TAPS - k];
                    }
                    peak = Math.max(peak, Math.abs(sum));
                }
            }
        }
    }

    /** The true peak in dBTP (-inf for silence). */
    double dbtp() {
        return 20 * Math.log10(peak);
    }

    /**
     * A low-pass at the input's Nyquist frequency on the oversampled grid,
     * split into its phases: phase p gives the value p / FACTOR of a sample
     * period before the sample TAPS / 2 - 1 places from the newest. A Kaiser window
     * keeps its ripple, and so the overshoot on a sine near the top of the
     * band, well under 0.1 dB.
     */
    private static double[][] design() {
        double[][] c = new double[FACTOR - 1][TAPS];
        double centre = TAPS / 2.0 - 1;
        for (int p = 1; p < FACTOR; p++) {
            double sum = 0;
            for (int k = 0; k < TAPS; k++) {
                // Distance, in input samples, from the point interpolated to the k-th newest sample.
                double t = (centre - k) + (double) p / FACTOR;
                double w = besselI0(KAISER_BETA * Math.sqrt(Math.max(0, 1 - Math.pow(t / (TAPS / 2.0), 2))))
                        / besselI0(KAISER_BETA);
                c[p - 1][k] = sinc(t) * w;
                sum += c[p - 1][k];
            }
            for (int k = 0; k < TAPS; k++) {
                c[p - 1][k] /= sum;  // unity gain at DC for every phase
            }
        }
        return c;
    }

    private static double sinc(double t) {
        return t == 0 ? 1 : Math.sin(Math.PI * t) / (Math.PI * t);
    }

    /** The modified Bessel function of the first kind, order 0, by its power series. */
    private static double besselI0(double x) {
        double sum = 1;
        double term = 1;
        for (int n = 1; n < 50; n++) {
            term *= (x / (2 * n)) * (x / (2 * n));
            sum += term;
        }
        return sum;
    }
}

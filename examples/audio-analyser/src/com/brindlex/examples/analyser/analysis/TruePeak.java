package com.brindlex.examples.analyser.analysis;

/**
 * The true peak of 16-bit PCM in dBTP (ITU-R BS.1770-4, Annex 2): the highest
 * absolute value of the signal reconstructed between its samples, found by
 * oversampling each channel {@link #FACTOR} times with a windowed-sinc
 * interpolator. Its phase 0 is the samples themselves, so the true peak is
 * never below the sample peak. Not thread-safe.
 */
final class TruePeak {
    /** Four times: {@link #interpolate} sums its three phases between two samples side by side. */
    static final int FACTOR = 4;
    /** Input samples each interpolated value is made from. */
    private static final int TAPS = 32;
    private static final double KAISER_BETA = 8;

    /** coefficients[p - 1][k]: phase p (1 .. FACTOR - 1), applied to the k-th newest sample. */
    static final double[][] COEFFICIENTS = design();

    /** The largest gain any phase can give: no interpolated value exceeds it times the largest input. */
    private static final double GAIN_BOUND = gainBound();

    /** The taps nearest the point interpolated (k = TAPS / 2 - 1 and TAPS / 2 stand either side of it). */
    private static final int NEAR = 8;
    private static final int NEAR_FIRST = TAPS / 2 - NEAR / 2;
    /** Per phase, the sum of the absolute values of the taps that are not {@link #NEAR}. */
    private static final double[] FAR_GAIN = farGain();

    private final int channels;
    /** Per channel, the last TAPS samples (oldest first). */
    private final double[][] history;
    /** One channel's history followed by the chunk's samples, reused from chunk to chunk. */
    private double[] line = new double[0];
    private double peak;

    TruePeak(int channels) {
        this.channels = channels;
        history = new double[channels][TAPS];
    }

    /**
     * Adds interleaved frames. Blocks of TAPS values are interpolated only
     * when the samples they are made from could beat the peak so far, which
     * in programme spares most of the work.
     */
    void add(short[] samples, int frameCount) {
        int length = TAPS + frameCount;
        if (line.length < length) {
            line = new double[length];
        }
        for (int c = 0; c < channels; c++) {
            System.arraycopy(history[c], 0, line, 0, TAPS);
            for (int f = 0; f < frameCount; f++) {
                line[TAPS + f] = samples[f * channels + c] / 32768.0;
            }
            // Block b holds line[b * TAPS, (b + 1) * TAPS); the values between the samples of a block are made
            // from that block and the one before it.
            double previousMax = blockMax(0, TAPS);
            for (int from = TAPS; from < length; from += TAPS) {
                int to = Math.min(length, from + TAPS);
                double max = blockMax(from, to);
                peak = Math.max(peak, max);
                double windowMax = Math.max(max, previousMax);
                if (windowMax * GAIN_BOUND > peak) {
                    interpolate(from, to, windowMax);
                }
                previousMax = max;
            }
            System.arraycopy(line, length - TAPS, history[c], 0, TAPS);
        }
    }

    private double blockMax(int from, int to) {
        double max = 0;
        for (int i = from; i < to; i++) {
            max = Math.max(max, Math.abs(line[i]));
        }
        return max;
    }

    /**
     * The values between the samples whose newest input is line[from .. to),
     * none of whose inputs exceeds {@code windowMax}. The three phases of a
     * value are summed side by side (three independent sums run faster than
     * one after another), each tap by tap from k = 0 as a plain sum would.
     * They are first estimated from their {@link #NEAR} nearest taps alone;
     * the other taps can add at most {@code FAR_GAIN[p] * windowMax}, so the
     * whole sums are computed only where an estimate and that bound together
     * could beat the peak so far. The result is the same as summing every
     * value in full.
     */
    private void interpolate(int from, int to, double windowMax) {
        double[] c1 = COEFFICIENTS[0];
        double[] c2 = COEFFICIENTS[1];
        double[] c3 = COEFFICIENTS[2];
        double margin = windowMax * (1 + 1e-9);
        double far1 = FAR_GAIN[0] * margin;
        double far2 = FAR_GAIN[1] * margin;
        double far3 = FAR_GAIN[2] * margin;
        for (int i = from; i < to; i++) {
            double n1 = 0;
            double n2 = 0;
            double n3 = 0;
            for (int k = NEAR_FIRST; k < NEAR_FIRST + NEAR; k++) {
                double x = line[i - k];
                n1 += c1[k] * x;
                n2 += c2[k] * x;
                n3 += c3[k] * x;
            }
            if (Math.abs(n1) + far1 <= peak && Math.abs(n2) + far2 <= peak && Math.abs(n3) + far3 <= peak) {
                continue;
            }
            double s1 = 0;
            double s2 = 0;
            double s3 = 0;
            for (int k = 0; k < TAPS; k++) {
                double x = line[i - k];
                s1 += c1[k] * x;
                s2 += c2[k] * x;
                s3 += c3[k] * x;
            }
            peak = Math.max(peak, Math.max(Math.abs(s1), Math.max(Math.abs(s2), Math.abs(s3))));
        }
    }

    /** The true peak in dBTP (-inf for silence). */
    double dbtp() {
        return 20 * Math.log10(peak);
    }

    /**
     * A low-pass at the input's Nyquist frequency on the oversampled grid,
     * split into its phases: phase p gives the value p / FACTOR of a sample
     * period before the sample TAPS / 2 - 1 places from the newest (k = 0). A Kaiser window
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

    private static double gainBound() {
        double bound = 1;
        for (double[] phase : COEFFICIENTS) {
            double sum = 0;
            for (double c : phase) {
                sum += Math.abs(c);
            }
            bound = Math.max(bound, sum);
        }
        return bound;
    }

    private static double[] farGain() {
        double[] gain = new double[COEFFICIENTS.length];
        for (int p = 0; p < COEFFICIENTS.length; p++) {
            for (int k = 0; k < TAPS; k++) {
                if (k < NEAR_FIRST || k >= NEAR_FIRST + NEAR) {
                    gain[p] += Math.abs(COEFFICIENTS[p][k]);
                }
            }
        }
        return gain;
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

package com.brindlex.examples.analyser.analysis;

import java.util.Arrays;

/**
 * Integrated loudness (ITU-R BS.1770-4, in LUFS) and loudness range (EBU Tech
 * 3342, in LU) of 16-bit PCM, accumulated chunk by chunk.
 *
 * <p>Each channel is K-weighted and its mean square taken over 100 ms steps;
 * the 400 ms gating blocks (75 % overlap) and the 3 s short-term windows of the
 * range are made from those steps. Integrated loudness gates the blocks at
 * -70 LUFS and then at 10 LU below the mean of what passed; the range gates the
 * short-term values at -70 LUFS and 20 LU below their mean, and is the spread
 * between their 10th and 95th percentiles.
 *
 * <p>Channel weights: 1 for left, right and centre, 1.41 (+1.5 dB) for the
 * surrounds, 0 for the LFE, with the channels in the order of WAV and of the
 * decoders: L R C LFE Ls Rs for 5.1, L R C Ls Rs for 5.0, L R Ls Rs for four
 * channels; channels past the sixth count as surrounds.
 *
 * <p>It keeps one number per 100 ms step for each measure (under 1 MB for three
 * hours). Not thread-safe.
 */
final class Loudness {
    private static final double ABSOLUTE_GATE_LUFS = -70;
    private static final double RELATIVE_GATE_LU = -10;
    private static final double RANGE_RELATIVE_GATE_LU = -20;
    private static final int STEPS_PER_BLOCK = 4;
    private static final int STEPS_PER_SHORT_TERM = 30;
    private static final double SURROUND_WEIGHT = 1.41;

    private final KWeighting[] filters;
    private final double[] weights;
    private final int stepFrames;
    private int stepFill;
    private double stepSum;
    /** The last steps' weighted mean squares, newest at (steps - 1) % length. */
    private final double[] recentSteps = new double[STEPS_PER_SHORT_TERM];
    private long steps;
    private final DoubleList blocks = new DoubleList();
    private final DoubleList shortTerms = new DoubleList();

    Loudness(int channels, double sampleRate) {
        filters = new KWeighting[channels];
        for (int c = 0; c < channels; c++) {
            filters[c] = new KWeighting(sampleRate);
        }
        weights = channelWeights(channels);
        stepFrames = Math.max(1, (int) Math.round(sampleRate / 10));
    }

    /** The weight of each channel in the order the class comment gives. */
    static double[] channelWeights(int channels) {
        double[] w = new double[channels];
        Arrays.fill(w, 1);
        switch (channels) {
            case 1: case 2: case 3:
                break;
            case 4:
                w[2] = SURROUND_WEIGHT;
                w[3] = SURROUND_WEIGHT;
                break;
            case 5:
                w[3] = SURROUND_WEIGHT;
                w[4] = SURROUND_WEIGHT;
                break;
            default:
                w[3] = 0;
                for (int c = 4; c < channels; c++) {
                    w[c] = SURROUND_WEIGHT;
                }
        }
        return w;
    }

    /** Adds interleaved frames. */
    void add(short[] samples, int frameCount) {
        int channels = filters.length;
        for (int f = 0; f < frameCount; f++) {
            double sum = 0;
            for (int c = 0; c < channels; c++) {
                double y = filters[c].filter(samples[f * channels + c] / 32768.0);
                sum += weights[c] * y * y;
            }
            stepSum += sum;
            if (++stepFill == stepFrames) {
                closeStep();
            }
        }
    }

    private void closeStep() {
        recentSteps[(int) (steps % STEPS_PER_SHORT_TERM)] = stepSum / stepFrames;
        steps++;
        stepSum = 0;
        stepFill = 0;
        if (steps >= STEPS_PER_BLOCK) {
            blocks.add(meanOfLastSteps(STEPS_PER_BLOCK));
        }
        if (steps >= STEPS_PER_SHORT_TERM) {
            shortTerms.add(meanOfLastSteps(STEPS_PER_SHORT_TERM));
        }
    }

    private double meanOfLastSteps(int count) {
        double sum = 0;
        for (int i = 1; i <= count; i++) {
            sum += recentSteps[(int) ((steps - i) % STEPS_PER_SHORT_TERM)];
        }
        return sum / count;
    }

    /** Integrated loudness in LUFS; NaN when no block passes the gates (silence, or under 0.4 s). */
    double integratedLufs() {
        double[] passed = gated(blocks.toArray(), RELATIVE_GATE_LU);
        return passed.length == 0 ? Double.NaN : lufs(mean(passed));
    }

    /** Loudness range in LU; NaN when no short-term value passes the gates (silence, or under 3 s). */
    double rangeLu() {
        double[] passed = gated(shortTerms.toArray(), RANGE_RELATIVE_GATE_LU);
        if (passed.length == 0) {
            return Double.NaN;
        }
        Arrays.sort(passed);
        return lufs(percentile(passed, 0.95)) - lufs(percentile(passed, 0.10));
    }

    /** The powers above the absolute gate and then above the relative gate below their mean. */
    private static double[] gated(double[] powers, double relativeLu) {
        double absolute = power(ABSOLUTE_GATE_LUFS);
        double[] loud = Arrays.stream(powers).filter(p -> p > absolute).toArray();
        if (loud.length == 0) {
            return loud;
        }
        double relative = mean(loud) * Math.pow(10, relativeLu / 10);
        return Arrays.stream(loud).filter(p -> p > relative).toArray();
    }

    /** The value at a fraction of a sorted array, by nearest rank. */
    private static double percentile(double[] sorted, double fraction) {
        return sorted[(int) Math.round((sorted.length - 1) * fraction)];
    }

    private static double mean(double[] values) {
        double sum = 0;
        for (double v : values) {
            sum += v;
        }
        return sum / values.length;
    }

    private static double lufs(double power) {
        return -0.691 + 10 * Math.log10(power);
    }

    private static double power(double lufs) {
        return Math.pow(10, (lufs + 0.691) / 10);
    }

    /** A growable array of doubles. */
    private static final class DoubleList {
        private double[] values = new double[256];
        private int size;

        void add(double v) {
            if (size == values.length) {
                values = Arrays.copyOf(values, 2 * size);
            }
            values[size++] = v;
        }

        double[] toArray() {
            return Arrays.copyOf(values, size);
        }
    }
}

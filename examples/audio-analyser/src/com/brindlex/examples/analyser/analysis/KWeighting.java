package com.brindlex.examples.analyser.analysis;

/**
 * The K-weighting of ITU-R BS.1770-4 for one channel: the high-frequency shelf
 * of the head's effect (+4 dB above about 1.7 kHz) followed by the revised
 * low-frequency B-curve high-pass (about 38 Hz). The standard gives both
 * biquads' coefficients for 48 kHz only; here they come from their analogue
 * prototypes through the bilinear transform at any rate, which reproduces the
 * 48 kHz coefficients to seven digits.
 */
final class KWeighting {
    private static final double SHELF_HZ = 1681.974450955533;
    private static final double SHELF_GAIN_DB = 3.999843853973347;
    private static final double SHELF_Q = 0.7071752369554196;
    private static final double HIGH_PASS_HZ = 38.13547087602444;
    private static final double HIGH_PASS_Q = 0.5003270373238773;

    /** Biquad coefficients with a0 = 1: b0, b1, b2, a1, a2. */
    private final double[] shelf;
    private final double[] highPass;
    /** Transposed direct form II state of each biquad. */
    private double s1;
    private double s2;
    private double h1;
    private double h2;

    KWeighting(double sampleRate) {
        double k = Math.tan(Math.PI * SHELF_HZ / sampleRate);
        double vh = Math.pow(10, SHELF_GAIN_DB / 20);
        double vb = Math.pow(vh, 0.4996667741545416);
        double a0 = 1 + k / SHELF_Q + k * k;
        shelf = new double[] {(vh + vb * k / SHELF_Q + k * k) / a0, 2 * (k * k - vh) / a0,
            (vh - vb * k / SHELF_Q + k * k) / a0, 2 * (k * k - 1) / a0, (1 - k / SHELF_Q + k * k) / a0};
        k = Math.tan(Math.PI * HIGH_PASS_HZ / sampleRate);
        a0 = 1 + k / HIGH_PASS_Q + k * k;
        highPass = new double[] {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / HIGH_PASS_Q + k * k) / a0};
    }

    /** Filters the next sample of the channel. */
    double filter(double x) {
        double y = shelf[0] * x + s1;
        s1 = shelf[1] * x - shelf[3] * y + s2;
        s2 = shelf[2] * x - shelf[4] * y;
        double z = highPass[0] * y + h1;
        h1 = highPass[1] * y - highPass[3] * z + h2;
        h2 = highPass[2] * y - highPass[4] * z;
        return z;
    }
}

package com.brindlex.examples.analyser.analysis;

/**
 * The logarithmic frequency axis of the spectrogram: from {@link #LOWEST_HZ}
 * at the bottom to half the sample rate at the top, as a fraction 0..1 of the
 * axis's height.
 */
public final class FrequencyScale {
    /** The lowest pitch the analyser names, below the piano's lowest note (27.5 Hz). */
    static final double LOWEST_HZ = Pitch.LOWEST_HZ;

    private final double highestHz;
    private final double octaves;

    public FrequencyScale(double sampleRate) {
        highestHz = sampleRate / 2;
        octaves = Math.log(highestHz / LOWEST_HZ) / Math.log(2);
    }

    double highestHz() {
        return highestHz;
    }

    /** 0 at {@link #LOWEST_HZ}, 1 at the highest frequency. */
    public double fraction(double hertz) {
        return Math.log(hertz / LOWEST_HZ) / Math.log(2) / octaves;
    }

    double hertz(double fraction) {
        return LOWEST_HZ * Math.pow(2, octaves * fraction);
    }
}

package com.brindlex.examples.analyser.analysis;

/**
 * Level to colour for the spectrogram: black through purple, red and orange
 * to pale yellow, with brightness rising evenly so that the picture reads the
 * same in grey, and for most colour-blind readers.
 */
final class ColourMap {
    private static final int[][] STOPS = {
        {0, 0, 4}, {40, 11, 84}, {101, 21, 110}, {159, 42, 99}, {212, 72, 66}, {245, 125, 21}, {250, 193, 39},
        {252, 255, 164},
    };

    private ColourMap() {}

    /** The colour of t in 0..1 (clamped) as 0xRRGGBB. */
    static int rgb(double t) {
        double x = Math.max(0, Math.min(1, t)) * (STOPS.length - 1);
        int i = Math.min(STOPS.length - 2, (int) Math.floor(x));
        double f = x - i;
        int rgb = 0;
        for (int c = 0; c < 3; c++) {
            int v = (int) Math.round(STOPS[i][c] + f * (STOPS[i + 1][c] - STOPS[i][c]));
            rgb = (rgb << 8) | v;
        }
        return rgb;
    }
}

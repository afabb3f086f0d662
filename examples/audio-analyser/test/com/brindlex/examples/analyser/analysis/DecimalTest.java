package com.brindlex.examples.analyser.analysis;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Locale;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** The analyser's decimals against the formatter's own "%.Nf" text, which the reports and pictures showed before. */
class DecimalTest {
    private static void assertAsFormatter(double value, int places) {
        assertEquals(String.format(Locale.ROOT, "%." + places + "f", value), Decimal.fixed(value, places),
                value + " to " + places + " places");
    }

    @Test
    void tiesSignsAndSpecialValues() {
        // Ties of the shortest decimal round up even where the double lies just below them (0.15, 2.675); a small
        // negative value keeps its sign; and the ends of the range.
        double[] values = {0, -0.0, 0.05, 0.15, 0.25, 2.675, 1.005, -0.04, -0.05, -2.5, 9.95, 99.95, 999.5, 1e-4,
            -5e-5, 1e7, 1.5e7, 123456789.5, 1e21, 1e-10, Double.MIN_VALUE, Double.MAX_VALUE, -Double.MAX_VALUE,
            Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, -23.049999999999997, 44100, 48000.0};
        for (double v : values) {
            for (int places = 0; places <= 3; places++) {
                assertAsFormatter(v, places);
            }
        }
    }

    @Test
    void measuresOfEveryMagnitude() {
        SplittableRandom random = new SplittableRandom(5);
        for (int i = 0; i < 200_000; i++) {
            double v;
            switch (i % 4) {
                case 0: v = (random.nextDouble() - 0.5) * 200; break;  // decibels, LUFS
                case 1: v = Math.round(random.nextDouble() * 20_000_000) / 1000.0 + (random.nextInt(3) - 1) * 5e-4;
                    break;  // seconds and hertz at and beside the ties
                case 2: v = Math.pow(10, (random.nextDouble() - 0.5) * 30) * (random.nextBoolean() ? 1 : -1); break;
                default: v = Double.longBitsToDouble(random.nextLong()); break;
            }
            assertAsFormatter(v, i % 4);
        }
    }
}

package com.brindlex.examples.analyser.analysis;

import java.math.BigDecimal;
import java.math.RoundingMode;

/**
 * Numbers with a fixed count of decimals, exactly as
 * {@code String.format(Locale.ROOT, "%.Nf", value)} writes them (the shortest
 * decimal that tells the double apart, rounded half up; "-0.0" for a small
 * negative value; "NaN", "Infinity"). The formatter parses such a format
 * through a regular expression on every call, and the JIT's compiling of that
 * expression cost more processor time than all the text of a folder's
 * pictures; the text here is made without it.
 */
public final class Decimal {
    private Decimal() {}

    public static String fixed(double value, int places) {
        if (Double.isNaN(value)) {
            return "NaN";
        }
        if (Double.isInfinite(value)) {
            return value > 0 ? "Infinity" : "-Infinity";
        }
        String digits = new BigDecimal(Double.toString(Math.abs(value))).setScale(places, RoundingMode.HALF_UP)
                .toPlainString();
        return Double.compare(value, 0.0) < 0 ? "-" + digits : digits;
    }
}

package com.brindlex.examples.analyser.analysis;

import java.util.ArrayList;
import java.util.List;

/**
 * Tick positions and labels of a time axis: a round step (0.1 s up to 10 min)
 * that gives no more ticks than fit; seconds under a minute, m:ss above.
 */
final class TimeTicks {
    private static final double[] STEPS = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};

    final double step;
    final boolean minutes;

    private TimeTicks(double step, boolean minutes) {
        this.step = step;
        this.minutes = minutes;
    }

    /** The ticks for {@code seconds} of audio where at most {@code maxTicks} fit. */
    static TimeTicks forDuration(double seconds, int maxTicks) {
        double step = STEPS[STEPS.length - 1];
        for (double s : STEPS) {
            if (seconds / s <= Math.max(1, maxTicks)) {
                step = s;
                break;
            }
        }
        return new TimeTicks(step, seconds >= 60);
    }

    /** The tick times from 0 to {@code seconds}. */
    List<Double> ticks(double seconds) {
        List<Double> ticks = new ArrayList<>();
        for (int i = 0; i * step <= seconds + 1e-9; i++) {
            ticks.add(i * step);
        }
        return ticks;
    }

    String axisTitle() {
        return minutes ? "Time (m:ss)" : "Time (s)";
    }

    String label(double t) {
        if (minutes) {
            long s = Math.round(t);
            long secondsPart = s % 60;
            return s / 60 + (secondsPart < 10 && secondsPart >= 0 ? ":0" : ":") + secondsPart;
        }
        return Decimal.fixed(t, step < 1 ? 1 : 0);
    }
}

package com.brindlex.examples.analyser;

import java.io.PrintStream;

/** A one-line progress indicator on the terminal, for work that takes more than a moment. */
final class Progress {
    private final PrintStream out;
    private final String label;
    private final boolean interactive;
    private final long started = System.nanoTime();
    private int shownPercent = -1;

    Progress(PrintStream out, String label) {
        this.out = out;
        this.label = label;
        this.interactive = System.console() != null;
    }

    void update(double fraction) {
        int percent = (int) Math.max(0, Math.min(100, Math.floor(fraction * 100)));
        if (percent == shownPercent || System.nanoTime() - started < 500_000_000L) {
            return;
        }
        shownPercent = percent;
        if (interactive) {
            out.printf("\r%s %3d%%", label, percent);
            out.flush();
        }
    }

    void done() {
        if (interactive && shownPercent >= 0) {
            out.printf("\r%s done%n", label);
        }
    }
}

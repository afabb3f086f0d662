package com.brindlex.examples.analyser.commandline;

import java.io.PrintStream;

/**
 * A one-line progress bar on the terminal, for work that takes more than a
 * moment; nothing when the output is not a terminal. Any thread may update it.
 */
final class Progress {
    private static final int BAR = 30;

    private final PrintStream out;
    private final String label;
    private final boolean interactive;
    private final long started = System.nanoTime();
    private String shown = "";

    Progress(PrintStream out, String label) {
        this.out = out;
        this.label = label;
        this.interactive = System.console() != null;
    }

    synchronized void update(double fraction) {
        update(fraction, "");
    }

    /** Shows the fraction done, with a detail (the current file) after the bar. */
    synchronized void update(double fraction, String detail) {
        if (!interactive || System.nanoTime() - started < 300_000_000L) {
            return;
        }
        double f = Math.max(0, Math.min(1, fraction));
        int filled = (int) Math.floor(f * BAR);
        String line = String.format("\r%s [%s%s] %3d%% %s", label, "=".repeat(filled), " ".repeat(BAR - filled),
                (int) Math.floor(f * 100), detail);
        if (!line.equals(shown)) {
            // Pads over what a longer previous line left.
            out.print(line + " ".repeat(Math.max(0, shown.length() - line.length())));
            out.flush();
            shown = line;
        }
    }

    synchronized void done() {
        if (interactive && !shown.isEmpty()) {
            out.print("\r" + " ".repeat(shown.length()) + "\r");
            out.flush();
        }
    }
}

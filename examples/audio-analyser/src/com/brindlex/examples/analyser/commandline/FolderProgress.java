package com.brindlex.examples.analyser.commandline;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * One progress bar for the files of a folder analysed side by side: each file
 * counts by its size, so a long file moves the bar as much as its share of the
 * work, and the detail says how many files are done. Any worker may report.
 */
final class FolderProgress {
    private final Progress bar;
    private final double[] share;
    private final double[] done;
    private double total;
    private int finished;
    /** The detail after the bar, made again only when a file finishes (not on every update of every file). */
    private String detail;

    FolderProgress(Progress bar, List<Path> files) {
        this.bar = bar;
        share = new double[files.size()];
        done = new double[files.size()];
        double sum = 0;
        for (int i = 0; i < share.length; i++) {
            share[i] = Math.max(1, sizeOf(files.get(i)));
            sum += share[i];
        }
        for (int i = 0; i < share.length; i++) {
            share[i] /= sum;
        }
        detail = filesDone();
    }

    private static long sizeOf(Path file) {
        try {
            return Files.size(file);
        } catch (IOException e) {
            return 0;
        }
    }

    /** The file at {@code index} in the folder's list is {@code fraction} done. */
    synchronized void update(int index, double fraction) {
        double f = Math.max(done[index], Math.min(1, fraction));
        total += share[index] * (f - done[index]);
        done[index] = f;
        show();
    }

    /** The file at {@code index} is done, analysed or failed. */
    synchronized void finished(int index) {
        update(index, 1);
        finished++;
        detail = filesDone();
        show();
    }

    private String filesDone() {
        return finished + "/" + share.length + " files";
    }

    private void show() {
        bar.update(total, detail);
    }
}

package com.brindlex.examples.analyser.window;

import com.brindlex.core.OperatingSystemOSX;
import com.brindlex.examples.analyser.analysis.AnalysisWorkers;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.TimeUnit;

/**
 * The window's threads besides the event thread, one per kind of work, so
 * that the event thread never waits for the layer and no kind of work waits
 * behind another: analysis (several files at once, at a lowered priority, so the desktop stays
 * responsive while a folder is analysed), the player (whose open waits for
 * the media, and whose handle one thread uses at a time), desktop services
 * (tags, applications, sharing, help, notifications, activities) and spell
 * checking. The analysis threads are {@link AnalysisWorkers}, as many as the
 * command line uses. Daemon threads: they never keep the program alive
 * on their own.
 */
final class Workers {
    /** Below the normal 0.5: analysis gives way to the desktop. */
    static final float ANALYSIS_PRIORITY = 0.25f;

    /** The analysis workers: one per processor, or as many as the environment says (checked at start). */
    final ExecutorService analysis = AnalysisWorkers.pool(AnalysisWorkers.fromEnvironment(), "analyser-analysis",
            () -> OperatingSystemOSX.setThreadPriority(ANALYSIS_PRIORITY));
    final ExecutorService player = Executors.newSingleThreadExecutor(factory("player"));
    final ExecutorService desktop = Executors.newSingleThreadExecutor(factory("desktop"));
    final ExecutorService spelling = Executors.newSingleThreadExecutor(factory("spelling"));

    private static ThreadFactory factory(String name) {
        return work -> {
            Thread t = new Thread(work, "analyser-" + name);
            t.setDaemon(true);
            return t;
        };
    }

    /** Stops the analysis at once and lets the other threads finish what was handed to them; waits up to the timeout. */
    void shutdown(long timeoutMillis) throws InterruptedException {
        analysis.shutdownNow();
        player.shutdown();
        desktop.shutdown();
        spelling.shutdown();
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMillis);
        for (ExecutorService e : new ExecutorService[] {analysis, player, desktop, spelling}) {
            e.awaitTermination(Math.max(0, deadline - System.nanoTime()), TimeUnit.NANOSECONDS);
        }
    }
}

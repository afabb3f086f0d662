package com.brindlex.examples.analyser.window;

import com.brindlex.core.OperatingSystemOSX;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.TimeUnit;

/**
 * The window's threads besides the event thread, one per kind of work, so
 * that the event thread never waits for the layer and no kind of work waits
 * behind another: analysis (at a lowered priority, so the desktop stays
 * responsive while a folder is analysed), the player (whose open waits for
 * the media, and whose handle one thread uses at a time), desktop services
 * (tags, applications, sharing, help, notifications, activities) and spell
 * checking. Daemon threads: they never keep the program alive on their own.
 */
final class Workers {
    /** Below the normal 0.5: analysis gives way to the desktop. */
    static final float ANALYSIS_PRIORITY = 0.25f;

    final ExecutorService analysis = Executors.newSingleThreadExecutor(factory("analysis", true));
    final ExecutorService player = Executors.newSingleThreadExecutor(factory("player", false));
    final ExecutorService desktop = Executors.newSingleThreadExecutor(factory("desktop", false));
    final ExecutorService spelling = Executors.newSingleThreadExecutor(factory("spelling", false));

    private static ThreadFactory factory(String name, boolean lowered) {
        return work -> {
            Thread t = new Thread(() -> {
                if (lowered) {
                    OperatingSystemOSX.setThreadPriority(ANALYSIS_PRIORITY);
                }
                work.run();
            }, "analyser-" + name);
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

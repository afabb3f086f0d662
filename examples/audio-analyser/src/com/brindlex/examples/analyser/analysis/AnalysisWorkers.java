package com.brindlex.examples.analyser.analysis;

import java.util.Locale;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The threads that analyse files side by side, for the command line and the
 * window alike: one per available processor, or as many as
 * {@value #VARIABLE} says. Each analysis holds a bounded amount of memory
 * whatever the file's length (see {@link Analyser}), so the number of workers
 * and the heap decide the peak together.
 */
public final class AnalysisWorkers {
    /** The environment variable that sets the number of workers. */
    public static final String VARIABLE = "AUDIO_ANALYSER_WORKERS";
    /** The most workers a setting may ask for. */
    static final int MOST = 256;

    private AnalysisWorkers() {}

    /**
     * The number of workers from the environment; an {@link IllegalArgumentException}
     * that says what is wrong when the setting is not a number of workers.
     */
    public static int fromEnvironment() {
        return count(System.getenv(VARIABLE), Runtime.getRuntime().availableProcessors());
    }

    /** The number of workers a setting asks for; unset or empty: one per processor. */
    static int count(String setting, int processors) {
        if (setting == null || setting.isEmpty()) {
            return Math.max(1, processors);
        }
        int workers = 0;
        if (setting.chars().allMatch(c -> c >= '0' && c <= '9') && setting.length() <= 4) {
            workers = Integer.parseInt(setting);
        }
        if (workers < 1 || workers > MOST) {
            throw new IllegalArgumentException(String.format(Locale.ROOT,
                    "%s must be a whole number of workers from 1 to %d (or unset for one per processor, %d here),"
                    + " not \"%s\"", VARIABLE, MOST, Math.max(1, processors), setting));
        }
        return workers;
    }

    /**
     * A pool of {@code workers} daemon threads named "{@code name}-1", "-2"…;
     * each runs {@code onStart} first (a thread priority, say).
     */
    public static ExecutorService pool(int workers, String name, Runnable onStart) {
        AtomicInteger started = new AtomicInteger();
        ThreadFactory factory = work -> {
            Thread t = new Thread(() -> {
                onStart.run();
                work.run();
            }, name + "-" + started.incrementAndGet());
            t.setDaemon(true);
            return t;
        };
        return Executors.newFixedThreadPool(workers, factory);
    }
}

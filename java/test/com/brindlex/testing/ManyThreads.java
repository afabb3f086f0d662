package com.brindlex.testing;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/**
 * Runs one task on many threads at once, for the tests that call the layer from several Java threads: every
 * thread waits at a barrier until all have started, so the calls overlap from the first one.
 *
 * <pre>
 *   List&lt;byte[]&gt; digests = ManyThreads.run(16, t -&gt; Digest.digest(inputs[t]));
 * </pre>
 */
public final class ManyThreads {
    /** How many threads the stress tests use. */
    public static final int THREADS = 16;

    /** Far above what any task takes on a loaded machine; only a hang reaches it. */
    private static final long TIMEOUT_SECONDS = 300;

    /** A task of thread {@code t} (0 to threads - 1). */
    @FunctionalInterface
    public interface Task<T> {
        T call(int t) throws Exception;
    }

    private ManyThreads() {}

    /**
     * Runs {@code task(0)} to {@code task(threads - 1)}, each on a thread of its own, all released together, and
     * returns their results in thread order. The first failure (in thread order) is rethrown once every thread has
     * ended; a thread still running after the time-out fails the call.
     */
    public static <T> List<T> run(int threads, Task<T> task) throws Exception {
        CyclicBarrier start = new CyclicBarrier(threads);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        List<Future<T>> futures = new ArrayList<>();
        try {
            for (int t = 0; t < threads; t++) {
                int index = t;
                futures.add(pool.submit(() -> {
                    start.await();
                    return task.call(index);
                }));
            }
        } finally {
            pool.shutdown();
        }
        if (!pool.awaitTermination(TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
            pool.shutdownNow();
            throw new TimeoutException("threads still running after " + TIMEOUT_SECONDS + " s");
        }
        List<T> results = new ArrayList<>();
        for (Future<T> future : futures) {
            try {
                results.add(future.get());
            } catch (ExecutionException e) {
                if (e.getCause() instanceof Exception cause) throw cause;
                throw e;
            }
        }
        return results;
    }
}

package com.brindlex.core.osx;

import java.util.ArrayList;
import java.util.List;

/**
 * A program that delivers notifications and ends at once, the way a small tool would:
 * {@code DeliverThenExit PREFIX COUNT return|exit THREADS}. One delivery first, then THREADS
 * threads deliver COUNT between them ("PREFIX burst 0" to "PREFIX burst COUNT-1"); then main
 * returns, or calls System.exit.
 */
public final class DeliverThenExit {
    private DeliverThenExit() {}

    public static void main(String[] args) throws InterruptedException {
        String prefix = args[0];
        int count = Integer.parseInt(args[1]);
        int threads = Integer.parseInt(args[3]);
        UserNotificationCenter.nativeDeliverNotification(prefix + " first", null, "a < b & c", null);
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int first = t;
            workers.add(new Thread(() -> {
                for (int i = first; i < count; i += threads) {
                    UserNotificationCenter.nativeDeliverNotification(prefix + " burst " + i, null, "a < b & c", null);
                }
            }));
        }
        workers.forEach(Thread::start);
        for (Thread worker : workers) worker.join();
        if (args[2].equals("exit")) System.exit(0);
    }
}

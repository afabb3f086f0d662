package com.brindlex.pelquor;

import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.BooleanSupplier;

/** What this JVM holds of the operating system: open descriptors and resident memory. */
final class ProcessResources {
    private ProcessResources() {}

    static int openDescriptors() {
        String[] fds = new File("/proc/self/fd").list();
        return fds == null ? -1 : fds.length;
    }

    /** Resident set size in bytes, from /proc/self/status. */
    static long residentBytes() {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
                }
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    /**
     * Collects garbage until {@code settled} holds, giving the cleaner thread a
     * moment after each collection, at most {@code rounds} times; true when it held.
     */
    static boolean collectUntil(BooleanSupplier settled, int rounds) throws InterruptedException {
        for (int i = 0; i < rounds; i++) {
            if (settled.getAsBoolean()) {
                return true;
            }
            System.gc();
            Thread.sleep(100);
        }
        return settled.getAsBoolean();
    }
}

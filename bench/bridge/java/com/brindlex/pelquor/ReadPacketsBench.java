package com.brindlex.pelquor;

/**
 * Reads every packet of an audio file through CAURLInputStream's native fill,
 * as a decoding stream does (one JNI call per fill, the batch left in the
 * direct buffer). usage: ReadPacketsBench FILE_URL RUNS; prints
 * "<fills> <wall nanoseconds> <thread CPU nanoseconds>" per run.
 */
public final class ReadPacketsBench {
    public static void main(String[] args) throws Exception {
        String url = args[0];
        int runs = Integer.parseInt(args[1]);
        java.lang.management.ThreadMXBean threads = java.lang.management.ManagementFactory.getThreadMXBean();
        try (CAURLInputStream stream = new CAURLInputStream(url)) {
            long handle = stream.handle();
            for (int run = 0; run < runs; run++) {
                stream.seek(0);
                long start = System.nanoTime();
                long cpuStart = threads.getCurrentThreadCpuTime();
                long fills = 0;
                do {
                    stream.fillNativeBuffer(handle);
                    fills++;
                } while (stream.nativeBuffer.limit() > 0);
                long cpu = threads.getCurrentThreadCpuTime() - cpuStart;
                System.out.println(fills + " " + (System.nanoTime() - start) + " " + cpu);
            }
        }
    }
}

package com.brindlex.core;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Each case runs on a fresh thread and reads that thread's nice value back from /proc. */
class OperatingSystemOSXThreadPriorityTest {
    private static int niceValue(String statFile) throws Exception {
        String stat = Files.readString(Path.of(statFile));
        String[] fields = stat.substring(stat.lastIndexOf(')') + 2).split(" ");
        return Integer.parseInt(fields[16]);  // field 19 of proc(5), counting from the state as field 3
    }

    @ParameterizedTest(name = "priority {0}")
    @CsvSource({
        // priority, share of the way from the process's nice value to 19
        "1.0,  0.0",
        "0.75, 0.0",
        "0.5,  0.0",
        "0.25, 0.5",
        "0.0,  1.0",
        "-1.0, 1.0",
        "2.0,  0.0",
        "NaN,  0.0",
    })
    void mapsTheScaleOntoTheCallingThreadsNiceValue(float priority, double lowering) throws Exception {
        int processNice = niceValue("/proc/self/stat");
        int callerBefore = niceValue("/proc/thread-self/stat");
        AtomicInteger seen = new AtomicInteger(Integer.MIN_VALUE);
        Thread worker = new Thread(() -> {
            OperatingSystemOSX.setThreadPriority(priority);
            try {
                seen.set(niceValue("/proc/thread-self/stat"));
            } catch (Exception e) {
                throw new AssertionError(e);
            }
        });
        worker.start();
        worker.join();
        assertEquals(processNice + Math.round(lowering * (19 - processNice)), seen.get());
        assertEquals(callerBefore, niceValue("/proc/thread-self/stat"), "only the calling thread changes");
    }
}

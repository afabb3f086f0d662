package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertNotEquals;

import org.junit.jupiter.api.Test;

/** Runs with bus addresses that lead nowhere: activities still begin and end. */
class ProcessInfoWithoutBusTest {
    @Test
    void withoutBusesAnActivityIsAPlainToken() {
        long options = ProcessInfo.ACTIVITY_USER_INITIATED | ProcessInfo.ACTIVITY_IDLE_DISPLAY_SLEEP_DISABLED;
        for (int i = 0; i < 3; i++) {
            long handle = ProcessInfo.nativeBeginActivityWithOptions(options, "no bus");
            assertNotEquals(0, handle);
            ProcessInfo.nativeEndActivity(handle);
        }
    }
}

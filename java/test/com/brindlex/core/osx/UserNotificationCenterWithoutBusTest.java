package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;

import java.time.Duration;
import org.junit.jupiter.api.Test;

/** Runs with a session bus address that leads nowhere (see CMakeLists.txt). */
class UserNotificationCenterWithoutBusTest {
    @Test
    void deliveriesShowNothingAndNeverBlockOrThrow() throws Exception {
        // Generous: a delivery that waited for a bus would take the bus timeout, 25 seconds.
        assertTimeoutPreemptively(Duration.ofSeconds(10), () -> {
            for (int i = 0; i < 100; i++) {
                UserNotificationCenter.nativeDeliverNotification("title " + i, null, "text", i % 2 == 0 ? null : "bell");
            }
            UserNotificationCenter.nativeDeliverNotification(null, null, null, null);
        });
        Thread.sleep(300);  // the dispatch thread has tried the bus and dropped them
        UserNotificationCenter.nativeDeliverNotification("after", "x", "y", "z");
    }
}

package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import com.brindlex.testing.ChildJava;
import com.brindlex.testing.NotificationDaemon;
import com.brindlex.testing.NotificationDaemon.CloseCalls;
import com.brindlex.testing.NotificationDaemon.Received;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.UUID;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.junit.jupiter.api.Test;

/**
 * Delivers to a real notification daemon (the one gui-desktop-session started: dunst, or
 * xfce4-notifyd) and reads back what it took and shows.
 */
class UserNotificationCenterOnDesktopTest {
    private static String unique(String prefix) {
        return prefix + "-" + UUID.randomUUID();
    }

    @Test
    void notificationsShowInOrderWithTheirTextsAsWritten() throws Exception {
        String prefix = unique("Grüße");
        String[] bodies = {"3 files — café \uD83C\uDFB5", "a < b & c > d", "<b>not bold</b> &amp; \"quoted\""};
        for (int i = 0; i < bodies.length; i++) {
            UserNotificationCenter.nativeDeliverNotification(prefix + " " + i, "second", bodies[i], "complete");
        }
        NotificationDaemon.waitFor(() -> NotificationDaemon.received(prefix).size() >= bodies.length, 10,
                "the notifications in the daemon");
        List<Received> received = NotificationDaemon.received(prefix);
        assertEquals(bodies.length, received.size());
        for (int i = 0; i < bodies.length; i++) {
            Received r = received.get(i);
            assertEquals(prefix + " " + i, r.summary(), "summary, in the order delivered");
            // Both daemons read the body as markup: it must read as it was written.
            assertEquals(bodies[i], r.text(), "body as shown");
        }
    }

    @Test
    void theDefaultActionReachesTheDelegateWhichRemovesTheNotification() throws Exception {
        NotificationDaemon.closeAll();
        String title = unique("activate me");
        UserNotificationCenter.nativeDeliverNotification(title, null, "click", null);
        NotificationDaemon.waitFor(() -> NotificationDaemon.displayed() == 1, 10, "the notification on the screen");
        try (CloseCalls closes = new CloseCalls()) {
            NotificationDaemon.activate();
            // The daemon signals the action (dunst leaves the notification on the screen,
            // xfce4-notifyd takes it away itself); the delegate answers by removing it.
            assertNotNull(closes.next(10), "the delegate closes the activated notification");
        }
        NotificationDaemon.waitFor(() -> NotificationDaemon.displayed() == 0, 10, "the activated notification to be closed");
        assertEquals(1, NotificationDaemon.received(title).size());
    }

    @Test
    void aBurstFromEightThreadsAllArrives() throws Exception {
        String prefix = unique("burst");
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final int thread = t;
            threads.add(new Thread(() -> {
                for (int i = thread; i < 100; i += 8) {
                    UserNotificationCenter.nativeDeliverNotification(prefix + " " + i, null, "x", null);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread t : threads) t.join();
        NotificationDaemon.waitFor(() -> NotificationDaemon.received(prefix).size() == 100, 30, "100 notifications in the daemon");
    }

    /**
     * A program that delivers from many threads and ends at once (returning from main, or
     * System.exit): the daemon has every notification, and the program ended with its last answer.
     * Repeated, as a lost tail shows in some runs only.
     */
    @ParameterizedTest
    @ValueSource(strings = {"return", "exit"})
    void aProgramThatEndsRightAfterABurstLosesNothing(String ending) throws Exception {
        Path checker = Path.of(System.getProperty("layer.source.dir"),
                "platform/desktop/user_notifications/testing/check-deliveries-at-exit");
        Process check = new ProcessBuilder(checker.toString(), "--runs", "3", "101",
                ChildJava.command(), "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), DeliverThenExit.class.getName(), "{prefix}", "100",
                ending, "8").inheritIO().start();
        assertEquals(0, check.waitFor(), "every run of the program delivered all and ended with the last answer");
    }
}

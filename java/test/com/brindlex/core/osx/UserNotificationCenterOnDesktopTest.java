package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.ChildJava;
import com.brindlex.testing.Dunst;
import com.brindlex.testing.Dunst.Shown;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.UUID;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.junit.jupiter.api.Test;

/** Delivers to a real notification daemon (dunst in gui-desktop-session) and reads back what it shows. */
class UserNotificationCenterOnDesktopTest {
    private static String unique(String prefix) {
        return prefix + "-" + UUID.randomUUID();
    }

    /** The notifications whose summary starts with `prefix`, displayed ones closed first, in the order received. */
    private static List<Shown> shownWith(String prefix) throws Exception {
        Dunst.closeAll();
        List<Shown> mine = new ArrayList<>();
        for (Shown s : Dunst.history()) {
            if (s.summary() != null && s.summary().startsWith(prefix)) mine.add(s);
        }
        mine.sort(Comparator.comparingLong(Shown::id));
        return mine;
    }

    private static int countShownWith(String prefix) throws Exception {
        int n = 0;
        for (Shown s : Dunst.history()) {
            if (s.summary() != null && s.summary().startsWith(prefix)) n++;
        }
        return n;
    }

    @Test
    void notificationsShowInOrderWithTheirTextsAsWritten() throws Exception {
        String prefix = unique("Grüße");
        String[] bodies = {"3 files — café \uD83C\uDFB5", "a < b & c > d", "<b>not bold</b> &amp; \"quoted\""};
        for (int i = 0; i < bodies.length; i++) {
            UserNotificationCenter.nativeDeliverNotification(prefix + " " + i, "second", bodies[i], "complete");
        }
        Dunst.waitFor(() -> Dunst.displayed() >= bodies.length, 10, "the notifications on the screen");
        List<Shown> shown = shownWith(prefix);
        assertEquals(bodies.length, shown.size());
        for (int i = 0; i < bodies.length; i++) {
            Shown s = shown.get(i);
            assertEquals(prefix + " " + i, s.summary(), "summary, in the order delivered");
            // dunst shows "<b>summary</b>\nbody" as markup: the body must read as it was written.
            String text = s.message().substring(s.message().indexOf('\n') + 1);
            assertEquals(bodies[i], Dunst.unescapeMarkup(text), "body as shown");
        }
    }

    @Test
    void theDefaultActionReachesTheDelegateWhichRemovesTheNotification() throws Exception {
        Dunst.closeAll();
        String title = unique("activate me");
        UserNotificationCenter.nativeDeliverNotification(title, null, "click", null);
        Dunst.waitFor(() -> Dunst.displayed() == 1, 10, "the notification on the screen");
        Dunst.dunstctl("action", "0");
        // dunst only signals the action; closing it is the delegate's answer.
        Dunst.waitFor(() -> Dunst.displayed() == 0, 10, "the activated notification to be closed");
        assertEquals(1, countShownWith(title));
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
        Dunst.waitFor(() -> {
            Dunst.closeAll();
            return countShownWith(prefix) == 100;
        }, 30, "100 notifications in dunst");
    }

    @ParameterizedTest
    @ValueSource(strings = {"return", "exit"})
    void aProgramThatEndsRightAfterDeliveringLosesNothing(String ending) throws Exception {
        String prefix = unique("last words " + ending);
        int count = 60;
        Process child = new ProcessBuilder(ChildJava.command(),
                "-Xcheck:jni", "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), DeliverThenExit.class.getName(), prefix,
                Integer.toString(count), ending).inheritIO().start();
        assertEquals(0, child.waitFor());
        // No waiting: once the program has ended, the daemon has them all.
        Dunst.closeAll();
        assertEquals(count, countShownWith(prefix));
        assertTrue(shownWith(prefix).get(count - 1).summary().endsWith(" " + (count - 1)));
    }
}

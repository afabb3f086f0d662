package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.UUID;
import org.junit.jupiter.api.Test;

/** Runs on a private session bus with the stand-in notification server (see CMakeLists.txt). */
class UserNotificationCenterTest {
    private static String unique(String prefix) {
        return prefix + "-" + UUID.randomUUID();
    }

    /** The part of a Notify record after the application name and replaced id. */
    private static String content(String call) {
        return call.substring(call.indexOf(", \"\", ") + 6, call.lastIndexOf(", \"id\""));
    }

    @Test
    void deliversTitleTextAndSoundWithADefaultAction() {
        String title = unique("Export finished");
        UserNotificationCenter.nativeDeliverNotification(title, null, "3 files — café \uD83C\uDFB5", "complete");
        String call = NotificationServer.notifyHolding(title);
        assertEquals("\"" + title + "\", \"3 files — café \uD83C\uDFB5\", [\"default\", \"Open\"], "
                + "{\"sound-name\": \"complete\"}, -1]", content(call));
    }

    @Test
    void allNullStringsStillNotify() {
        int before = NotificationServer.calls("Notify").size();
        UserNotificationCenter.nativeDeliverNotification(null, null, null, null);
        NotificationServer.waitFor(() -> NotificationServer.calls("Notify").size() == before + 1, "a Notify call");
        String call = NotificationServer.calls("Notify").get(before);
        assertEquals("\"\", \"\", [\"default\", \"Open\"], {}, -1]", content(call));
    }

    @Test
    void theSecondStringNeverChangesTheNotification() {
        String[] seconds = {null, "", "SECOND-" + UUID.randomUUID()};
        List<String> contents = new ArrayList<>();
        for (String second : seconds) {
            String title = unique("same");
            UserNotificationCenter.nativeDeliverNotification(title, second, "text", "sound");
            contents.add(content(NotificationServer.notifyHolding(title)).replace(title, "TITLE"));
        }
        assertEquals(contents.get(0), contents.get(1));
        assertEquals(contents.get(0), contents.get(2));
        assertFalse(String.join("\n", NotificationServer.calls("Notify")).contains(seconds[2]));
    }

    @Test
    void anActivatedNotificationIsClosedAndAnotherOneStays() throws Exception {
        String activatedTitle = unique("activated");
        String keptTitle = unique("kept");
        UserNotificationCenter.nativeDeliverNotification(activatedTitle, null, null, null);
        UserNotificationCenter.nativeDeliverNotification(keptTitle, null, null, null);
        long activated = NotificationServer.idOf(NotificationServer.notifyHolding(activatedTitle));
        long kept = NotificationServer.idOf(NotificationServer.notifyHolding(keptTitle));

        NotificationServer.control("Activate", Long.toString(activated), "default");
        NotificationServer.waitFor(() -> NotificationServer.closed(activated), "CloseNotification for the activated one");
        Thread.sleep(200);
        assertFalse(NotificationServer.closed(kept), "a delivered, unactivated notification stays");

        // The server closing it by itself needs no answer; activating it afterwards reaches nobody.
        NotificationServer.control("Close", Long.toString(kept), "2");
        NotificationServer.control("Activate", Long.toString(kept), "default");
        Thread.sleep(200);
        assertFalse(NotificationServer.closed(kept));
    }

    @Test
    void signalsForNotificationsOfOthersAreIgnored() throws Exception {
        int closes = NotificationServer.calls("CloseNotification").size();
        NotificationServer.control("Activate", "4000000000", "default");
        Thread.sleep(200);
        assertEquals(closes, NotificationServer.calls("CloseNotification").size());
    }

    @Test
    void manyThreadsDeliverAtOnce() throws Exception {
        String prefix = unique("burst");
        int before = NotificationServer.calls("Notify").size();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final int thread = t;
            threads.add(new Thread(() -> {
                for (int i = 0; i < 25; i++) {
                    UserNotificationCenter.nativeDeliverNotification(prefix + " " + thread + "/" + i, null, "x", null);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread t : threads) {
            t.join();
        }
        NotificationServer.waitFor(() -> NotificationServer.calls("Notify").size() == before + 200, "200 Notify calls");
        long distinctIds = NotificationServer.calls("Notify").stream()
                .filter(c -> c.contains(prefix))
                .mapToLong(NotificationServer::idOf)
                .distinct()
                .count();
        assertEquals(200, distinctIds);

        // One delegate serves them all: activating any one closes exactly that one.
        long some = NotificationServer.idOf(NotificationServer.notifyHolding(prefix + " 3/7\""));
        NotificationServer.control("Activate", Long.toString(some), "default");
        NotificationServer.waitFor(() -> NotificationServer.closed(some), "CloseNotification");
        assertTrue(NotificationServer.closed(some));
    }

    /**
     * Sixteen threads deliver at once: every notification reaches the server exactly once, with
     * the same content one thread alone gets, and every id is different.
     */
    @Test
    void sixteenThreadsAtOnceGetWhatOneThreadGets() throws Exception {
        String alone = unique("alone");
        UserNotificationCenter.nativeDeliverNotification(alone, "s", "a < b & \"c\" — é", "bell");
        String expected = content(NotificationServer.notifyHolding(alone)).replace(alone, "TITLE");

        String prefix = unique("stress");
        int threads = 16;
        int each = 40;
        java.util.concurrent.CyclicBarrier start = new java.util.concurrent.CyclicBarrier(threads);
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int thread = t;
            workers.add(new Thread(() -> {
                try {
                    start.await();
                } catch (Exception e) {
                    throw new AssertionError(e);
                }
                for (int i = 0; i < each; i++) {
                    UserNotificationCenter.nativeDeliverNotification(prefix + " " + thread + "." + i, "s",
                            "a < b & \"c\" — é", "bell");
                }
            }));
        }
        workers.forEach(Thread::start);
        for (Thread w : workers) w.join();
        NotificationServer.waitFor(() -> NotificationServer.calls("Notify").stream()
                .filter(c -> c.contains(prefix)).count() == threads * each, "every Notify call");
        java.util.Set<String> titles = new java.util.HashSet<>();
        java.util.Set<Long> ids = new java.util.HashSet<>();
        for (String call : NotificationServer.calls("Notify")) {
            if (!call.contains(prefix)) continue;
            String c = content(call);
            String title = c.substring(1, c.indexOf('"', 1));
            assertTrue(titles.add(title), "delivered once: " + title);
            assertTrue(ids.add(NotificationServer.idOf(call)), "an id of its own");
            assertEquals(expected, c.replace(title, "TITLE"));
        }
        assertEquals(threads * each, titles.size());
    }
}

package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.Bus;
import java.util.HashSet;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.api.Test;

/** Runs in a private desktop with stand-ins for logind and the screen saver on private buses. */
class ProcessInfoTest {
    private static String systemSleepLocks() throws Exception {
        return Bus.call(Bus.systemAddress(), "org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager.ListInhibitors");
    }

    private static String displaySleepLocks() throws Exception {
        return Bus.call(Bus.sessionAddress(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "com.brindlex.testing.ScreenSaver.ListInhibitors");
    }

    private static int count(String reply, String reason) {
        Matcher m = Pattern.compile(Pattern.quote("string \"" + reason + "\"")).matcher(reply);
        int n = 0;
        while (m.find()) n++;
        return n;
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "user initiated,                  0x00FFFFFF | 1<<20, true,  false",
        "idle system sleep only,          1<<20,              true,  false",
        "idle display sleep only,         1<<40,              false, true",
        "both,                            1<<20 | 1<<40,      true,  true",
        "user initiated allowing sleep,   0x00EFFFFF,         false, false",
        "background,                      0xFF,               false, false",
        "latency critical,                0xFF00000000,       false, false",
        "termination options,             1<<14 | 1<<15,      false, false",
    })
    void locksAreHeldWhileTheActivityIsInForceAndReleasedAtItsEnd(String name, String options, boolean systemSleep,
            boolean displaySleep) throws Exception {
        String reason = "Exporting " + name + " — «mix» 🎵";
        long handle = ProcessInfo.nativeBeginActivityWithOptions(parse(options), reason);
        assertNotEquals(0, handle);
        String system = systemSleepLocks();
        assertEquals(systemSleep ? 1 : 0, count(system, reason), system);
        if (systemSleep) {
            assertTrue(system.contains("string \"idle:sleep\"") && system.contains("string \"block\""), system);
        }
        assertEquals(displaySleep ? 1 : 0, count(displaySleepLocks(), reason), displaySleepLocks());

        ProcessInfo.nativeEndActivity(handle);
        assertEquals(0, count(systemSleepLocks(), reason));
        assertEquals(0, count(displaySleepLocks(), reason));
    }

    private static long parse(String options) {
        long value = 0;
        for (String part : options.split("\\|")) {
            part = part.trim();
            if (part.contains("<<")) {
                String[] shift = part.split("<<");
                value |= Long.parseLong(shift[0].trim()) << Integer.parseInt(shift[1].trim());
            } else {
                value |= Long.decode(part);
            }
        }
        return value;
    }

    @Test
    void activitiesAreIndependent() throws Exception {
        long both = ProcessInfo.ACTIVITY_IDLE_SYSTEM_SLEEP_DISABLED | ProcessInfo.ACTIVITY_IDLE_DISPLAY_SLEEP_DISABLED;
        long first = ProcessInfo.nativeBeginActivityWithOptions(both, "overlap");
        long second = ProcessInfo.nativeBeginActivityWithOptions(both, "overlap");
        assertNotEquals(first, second);
        assertEquals(2, count(systemSleepLocks(), "overlap"));
        assertEquals(2, count(displaySleepLocks(), "overlap"));
        ProcessInfo.nativeEndActivity(first);
        assertEquals(1, count(systemSleepLocks(), "overlap"));
        assertEquals(1, count(displaySleepLocks(), "overlap"));
        ProcessInfo.nativeEndActivity(second);
        assertEquals(0, count(systemSleepLocks(), "overlap"));
        assertEquals(0, count(displaySleepLocks(), "overlap"));
    }

    @Test
    void aRefusedLockLeavesAPlainActivity() throws Exception {
        long handle = ProcessInfo.nativeBeginActivityWithOptions(ProcessInfo.ACTIVITY_USER_INITIATED
                | ProcessInfo.ACTIVITY_IDLE_DISPLAY_SLEEP_DISABLED, "refuse");
        assertNotEquals(0, handle);
        assertFalse(systemSleepLocks().contains("refuse"));
        assertFalse(displaySleepLocks().contains("refuse"));
        ProcessInfo.nativeEndActivity(handle);
    }

    @Test
    void endingAHandleTwiceOrAZeroHandleDoesNothing() throws Exception {
        long kept = ProcessInfo.nativeBeginActivityWithOptions(ProcessInfo.ACTIVITY_USER_INITIATED, "kept");
        long ended = ProcessInfo.nativeBeginActivityWithOptions(ProcessInfo.ACTIVITY_USER_INITIATED, "ended");
        ProcessInfo.nativeEndActivity(ended);
        ProcessInfo.nativeEndActivity(ended);
        ProcessInfo.nativeEndActivity(0);
        assertEquals(1, count(systemSleepLocks(), "kept"));
        ProcessInfo.nativeEndActivity(kept);
        assertEquals(0, count(systemSleepLocks(), "kept"));
    }

    @Test
    void aStaleHandleNeverEndsALaterActivity() throws Exception {
        long both = ProcessInfo.ACTIVITY_IDLE_SYSTEM_SLEEP_DISABLED | ProcessInfo.ACTIVITY_IDLE_DISPLAY_SLEEP_DISABLED;
        Set<Long> handles = new HashSet<>();
        for (int i = 0; i < 50; i++) {
            long stale = ProcessInfo.nativeBeginActivityWithOptions(both, "stale");
            ProcessInfo.nativeEndActivity(stale);
            // The next activity may well get the ended one's memory, never its handle.
            long live = ProcessInfo.nativeBeginActivityWithOptions(both, "live");
            ProcessInfo.nativeEndActivity(stale);
            assertEquals(1, count(systemSleepLocks(), "live"), "round " + i);
            assertEquals(1, count(displaySleepLocks(), "live"), "round " + i);
            assertTrue(handles.add(stale) && handles.add(live), "a handle given twice");
            ProcessInfo.nativeEndActivity(live);
            assertEquals(0, count(systemSleepLocks(), "live"));
            assertEquals(0, count(displaySleepLocks(), "live"));
        }
    }
}

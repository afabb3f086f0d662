package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Random;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLongArray;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Players used from many threads at once, as a window that polls the position on a timer while the user closes
 * the file: close overlapping calls on the same player, calls with a handle already closed, and many players
 * opened, played, sought and closed from 16 threads while others read their times.
 */
class AVPlayerThreadsTest {
    private static final Path MEDIA = Paths.get(Objects.requireNonNull(System.getenv("LAYER_PLAYER_MEDIA_DIR"),
            "LAYER_PLAYER_MEDIA_DIR names the folder of the test media"));
    private static final long MEDIA_MS = 2500;
    private static final int ROUNDS = 1000;

    private static ExecutorService pool;

    @BeforeAll
    static void startPool() {
        pool = Executors.newFixedThreadPool(32);
    }

    @AfterAll
    static void stopPool() throws InterruptedException {
        pool.shutdownNow();
        assertTrue(pool.awaitTermination(30, TimeUnit.SECONDS));
    }

    private static String url(String name) {
        return MEDIA.resolve(name).toUri().toASCIIString();
    }

    /** What the two racing threads call in a loop. */
    enum Mode {
        START {
            @Override
            void call(long player, int i) {
                AVPlayer.start(player);
            }
        },
        GET_TIME {
            @Override
            void call(long player, int i) {
                AVPlayer.getTime(player);
            }
        },
        GET_TIME_START_SET_TIME {
            @Override
            void call(long player, int i) {
                switch (i % 3) {
                    case 0 -> AVPlayer.getTime(player);
                    case 1 -> AVPlayer.start(player);
                    default -> AVPlayer.setTime(player, (i * 37L) % MEDIA_MS);
                }
            }
        };

        abstract void call(long player, int i);
    }

    /** A handle that has been closed acts as the zero handle. */
    private static void assertActsAsZero(long stale) {
        assertEquals(AVPlayer.NO_TIME, AVPlayer.getTime(stale));
        assertEquals(AVPlayer.NO_TIME, AVPlayer.getDuration(stale));
        assertFalse(AVPlayer.isPlaying(stale));
        assertFalse(AVPlayer.isMuted(stale));
        assertEquals(0.0f, AVPlayer.getVolume(stale));
        AVPlayer.start(stale);
        AVPlayer.setTime(stale, 100);
        AVPlayer.close(stale);
    }

    /**
     * Two threads call into a player in a loop; the main thread tells them to stop and closes it at once, so the
     * calls still under way overlap the close and the last ones come after it.
     */
    @ParameterizedTest
    @EnumSource(Mode.class)
    void closeOverlapsCallsOnTheSamePlayer(Mode mode) throws Exception {
        String wav = url("tone.wav");
        Random random = new Random(29);
        List<Long> closed = new ArrayList<>();
        for (int round = 0; round < ROUNDS; round++) {
            long player = AVPlayer.open(wav);
            assertNotEquals(0, player);
            AtomicBoolean stop = new AtomicBoolean();
            CountDownLatch running = new CountDownLatch(2);
            List<Future<Integer>> callers = new ArrayList<>();
            for (int t = 0; t < 2; t++) {
                callers.add(pool.submit(() -> {
                    running.countDown();
                    int calls = 0;
                    while (!stop.get()) mode.call(player, calls++);
                    mode.call(player, calls++);  // just after the close, with the handle still held
                    return calls;
                }));
            }
            running.await();
            Thread.sleep(random.nextInt(3));
            stop.set(true);
            AVPlayer.close(player);
            for (Future<Integer> caller : callers) assertTrue(caller.get(30, TimeUnit.SECONDS) > 0);
            closed.add(player);
        }
        for (long stale : closed.subList(0, 10)) assertActsAsZero(stale);
        assertEquals(ROUNDS, closed.stream().distinct().count(), "a handle was given twice");
    }

    /**
     * 16 threads each open a player, play it, seek, stop and close it, again and again, while 4 others read the
     * position and the duration of whichever handles are current (live, closing or closed). Each player behaves
     * as it does on one thread, and every read is either a time within the media or NO_TIME.
     */
    @Test
    void sixteenThreadsPlaySeekAndCloseWhileOthersReadTheirTimes() throws Exception {
        final int workers = 16;
        final int cycles = 12;
        String[] names = {"tone.wav", "tone.mp3", "tone.flac", "tone.m4a"};
        AtomicLongArray current = new AtomicLongArray(workers);
        AtomicBoolean done = new AtomicBoolean();
        AtomicReference<String> badRead = new AtomicReference<>();
        List<Future<?>> readers = new ArrayList<>();
        for (int r = 0; r < 4; r++) {
            readers.add(pool.submit(() -> {
                for (int i = 0; !done.get(); i++) {
                    long handle = current.get(i % workers);
                    long time = AVPlayer.getTime(handle);
                    long duration = AVPlayer.getDuration(handle);
                    if (time != AVPlayer.NO_TIME && (time < 0 || time > MEDIA_MS + 60)) badRead.set("time " + time);
                    if (duration != AVPlayer.NO_TIME && Math.abs(duration - MEDIA_MS) > 60) {
                        badRead.set("duration " + duration);
                    }
                }
                return null;
            }));
        }
        List<Future<?>> players = new ArrayList<>();
        for (int w = 0; w < workers; w++) {
            final int slot = w;
            players.add(pool.submit(() -> {
                for (int c = 0; c < cycles; c++) {
                    long player = AVPlayer.open(url(names[(slot + c) % names.length]));
                    assertNotEquals(0, player);
                    current.set(slot, player);
                    assertEquals(MEDIA_MS, AVPlayer.getDuration(player), 60, "duration");
                    AVPlayer.start(player);
                    assertTrue(AVPlayer.isPlaying(player));
                    AVPlayer.setTime(player, 1500);
                    Thread.sleep(100);
                    AVPlayer.stop(player);
                    assertFalse(AVPlayer.isPlaying(player));
                    long stoppedAt = AVPlayer.getTime(player);
                    assertTrue(stoppedAt >= 1500 - 30 && stoppedAt <= MEDIA_MS, "stopped at " + stoppedAt);
                    AVPlayer.setTime(player, 500);
                    AVPlayer.close(player);
                    assertEquals(AVPlayer.NO_TIME, AVPlayer.getTime(player), "closed");
                }
                return null;
            }));
        }
        try {
            for (Future<?> player : players) player.get(300, TimeUnit.SECONDS);
        } finally {
            done.set(true);
            for (Future<?> reader : readers) reader.get(30, TimeUnit.SECONDS);
        }
        assertEquals(null, badRead.get());
    }
}

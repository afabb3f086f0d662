package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

/**
 * Runs in a JVM of its own, so that these opens are the first use of the
 * media framework in the process: several threads start it at once.
 */
class AVPlayerFirstUseTest {
    private static final Path MEDIA = Paths.get(System.getenv("LAYER_PLAYER_MEDIA_DIR"));

    @Test
    void threadsOpeningAtOnceOnFirstUseAllGetWorkingPlayers() throws Exception {
        String[] names = {"tone.mp3", "tone.m4a", "tone.wav", "tone.flac", "clip.mp4", "tone.mp3"};
        CyclicBarrier start = new CyclicBarrier(names.length);
        ExecutorService pool = Executors.newFixedThreadPool(names.length);
        try {
            List<Future<Long>> opened = new ArrayList<>();
            for (String name : names) {
                String url = MEDIA.resolve(name).toUri().toASCIIString();
                opened.add(pool.submit(() -> {
                    start.await();
                    return AVPlayer.open(url);
                }));
            }
            List<Long> players = new ArrayList<>();
            for (Future<Long> f : opened) players.add(f.get());
            try {
                for (long player : players) {
                    assertNotEquals(0, player);
                    assertFalse(AVPlayer.isPlaying(player));
                    assertTrue(Math.abs(AVPlayer.getDuration(player) - 2500) <= 50);
                }
                assertEquals(names.length, players.stream().distinct().count());
            } finally {
                for (long player : players) AVPlayer.close(player);
            }
        } finally {
            pool.shutdownNow();
        }
    }
}

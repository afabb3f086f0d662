package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.function.LongPredicate;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Drives real playback through the native player into a sink that keeps real time. */
class AVPlayerTest {
    private static final long MEDIA_MS = 2500;
    private static final Path MEDIA = Paths.get(Objects.requireNonNull(System.getenv("LAYER_PLAYER_MEDIA_DIR"),
            "LAYER_PLAYER_MEDIA_DIR names the folder of the test media"));

    @TempDir
    Path temp;

    private static String url(String name) {
        return MEDIA.resolve(name).toUri().toASCIIString();
    }

    private interface PlayerUse {
        void run(long player) throws Exception;
    }

    /** Opens one of the test media, hands the player to `use` and closes it. */
    private static void withPlayer(String name, PlayerUse use) throws Exception {
        long player = AVPlayer.open(url(name));
        try {
            assertNotEquals(0, player);
            use.run(player);
        } finally {
            AVPlayer.close(player);
        }
    }

    private static void sleep(long ms) throws InterruptedException {
        Thread.sleep(ms);
    }

    /** Polls a player until the condition holds, for at most `limitMs`. */
    private static boolean waitFor(long player, LongPredicate condition, long limitMs) throws InterruptedException {
        long deadline = System.nanoTime() + limitMs * 1_000_000;
        while (!condition.test(player)) {
            if (System.nanoTime() > deadline) return false;
            sleep(10);
        }
        return true;
    }

    private static void assertNear(long expected, long actual, long tolerance, String what) {
        assertTrue(Math.abs(expected - actual) <= tolerance,
                what + ": expected " + expected + " +- " + tolerance + " but was " + actual);
    }

    @ParameterizedTest
    @ValueSource(strings = {"tone.mp3", "tone.m4a", "tone.wav", "tone.flac", "clip.mp4"})
    void opensPausedKnowsItsDurationAndPlaysInRealTime(String name) throws Exception {
        withPlayer(name, player -> {
            assertFalse(AVPlayer.isPlaying(player));
            assertNear(0, AVPlayer.getTime(player), 5, "position after open");
            assertNear(MEDIA_MS, AVPlayer.getDuration(player), 50, "duration");

            long before = AVPlayer.getTime(player);
            long started = System.nanoTime();
            AVPlayer.start(player);
            assertTrue(AVPlayer.isPlaying(player));
            sleep(600);
            long played = AVPlayer.getTime(player) - before;
            long elapsed = (System.nanoTime() - started) / 1_000_000;
            // The sink starts after a short preroll; it never runs ahead of the clock.
            assertTrue(played > elapsed - 250 && played <= elapsed + 20,
                    "played " + played + " ms in " + elapsed + " ms");

            AVPlayer.stop(player);
            assertFalse(AVPlayer.isPlaying(player));
            long stoppedAt = AVPlayer.getTime(player);
            sleep(300);
            assertNear(stoppedAt, AVPlayer.getTime(player), 30, "position while stopped");

            long restarted = System.nanoTime();
            AVPlayer.start(player);
            sleep(300);
            long resumed = AVPlayer.getTime(player);
            long resumedFor = (System.nanoTime() - restarted) / 1_000_000;
            // Measured against the time that really passed: a loaded machine oversleeps. The
            // position read just after a pause may trail the sink by a few tens of milliseconds.
            assertTrue(resumed > stoppedAt + resumedFor - 250 && resumed < stoppedAt + resumedFor + 100,
                    "resumed from " + stoppedAt + " to " + resumed + " in " + resumedFor + " ms");
        });
    }

    @Test
    void seeksWithoutChangingWhetherItPlays() throws Exception {
        withPlayer("tone.mp3", player -> {
            AVPlayer.setTime(player, 1500);
            assertEquals(1500, AVPlayer.getTime(player), "the target, while the seek runs");
            sleep(200);
            assertNear(1500, AVPlayer.getTime(player), 30, "after the seek, paused");
            assertFalse(AVPlayer.isPlaying(player));

            AVPlayer.reset(player);
            sleep(200);
            assertNear(0, AVPlayer.getTime(player), 30, "after reset, paused");
            assertFalse(AVPlayer.isPlaying(player), "reset does not start playback");

            AVPlayer.start(player);
            sleep(300);
            AVPlayer.reset(player);
            assertTrue(AVPlayer.isPlaying(player), "reset keeps playing");
            sleep(300);
            long position = AVPlayer.getTime(player);
            assertTrue(position > 100 && position < 450, "playing again from 0: " + position);
        });
    }

    @ParameterizedTest
    @ValueSource(longs = {2501, 15041, Integer.MAX_VALUE, 9_223_372_036_854L, 9_223_372_036_855L, Long.MAX_VALUE,
                          -1, Long.MIN_VALUE})
    void seeksClampToTheMediaAndThePositionStaysNumeric(long target) throws Exception {
        withPlayer("tone.wav", player -> {
            long duration = AVPlayer.getDuration(player);
            long expected = target < 0 ? 0 : duration;
            AVPlayer.setTime(player, target);
            assertEquals(expected, AVPlayer.getTime(player), "the clamped target, while the seek runs");
            sleep(200);
            assertNear(expected, AVPlayer.getTime(player), 30, "after the seek");
            // The player is still usable: a seek into the media plays from there.
            AVPlayer.setTime(player, 1000);
            long started = System.nanoTime();
            AVPlayer.start(player);
            sleep(300);
            boolean playing = AVPlayer.isPlaying(player);
            long position = AVPlayer.getTime(player);
            long elapsed = (System.nanoTime() - started) / 1_000_000;
            // Measured against the time that really passed: a loaded machine oversleeps, and 1500 ms after the
            // start the media has ended.
            String state = "at " + position + " ms, " + elapsed + " ms after the start";
            if (elapsed < 1400) assertTrue(playing, "still playing " + state);
            assertTrue(position > 1100 && position <= Math.min(1000 + elapsed, duration) + 30,
                    "playing from 1000: " + state);
        });
    }

    /** A minute of VBR MP3 without a frame-count header: only a count of its frames tells its length. */
    @Test
    void mp3WithoutAFrameCountHeaderHasItsDurationAtOnceAndKeepsIt() throws Exception {
        withPlayer("vbr.mp3", player -> {
            long duration = AVPlayer.getDuration(player);
            assertNear(60_000, duration, 60, "duration after open");
            AVPlayer.start(player);
            sleep(1500);
            assertEquals(duration, AVPlayer.getDuration(player), "duration while playing");
            AVPlayer.setTime(player, 59_000);
            sleep(300);
            assertEquals(duration, AVPlayer.getDuration(player), "duration after a seek near the end");
            assertTrue(waitFor(player, p -> !AVPlayer.isPlaying(p), 3000), "still playing after the end");
            assertNear(duration, AVPlayer.getTime(player), 60, "position at the end");
        });
    }

    /** Python's own HTTP server, which answers every request with the whole file and knows no byte ranges. */
    private static final class PlainHttpServer implements AutoCloseable {
        private final Process process;
        final int port;

        PlainHttpServer(Path folder) throws IOException {
            process = new ProcessBuilder("python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "0")
                    .directory(folder.toFile()).redirectErrorStream(true).start();
            var out = new java.io.BufferedReader(
                    new java.io.InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            String line = out.readLine();  // "Serving HTTP on 127.0.0.1 port N (http://...) ..."
            var match = line == null ? null : java.util.regex.Pattern.compile(" port (\\d+) ").matcher(line);
            if (match == null || !match.find()) {
                process.destroyForcibly();
                throw new IOException("the HTTP server did not start: " + line);
            }
            port = Integer.parseInt(match.group(1));
            Thread drain = new Thread(() -> {
                try {
                    while (out.readLine() != null) {
                        // the request log; read so that the server never blocks on it
                    }
                } catch (IOException over) {
                    // the server has ended
                }
            });
            drain.setDaemon(true);
            drain.start();
        }

        String url(String name) {
            return "http://127.0.0.1:" + port + "/" + name;
        }

        @Override
        public void close() throws IOException {
            process.destroy();
            try {
                if (!process.waitFor(5, java.util.concurrent.TimeUnit.SECONDS)) process.destroyForcibly().waitFor();
            } catch (InterruptedException e) {
                process.destroyForcibly();
                Thread.currentThread().interrupt();
            }
        }
    }

    @Test
    void seekThatAServerWithoutRangesCannotServeLeavesThePlayerPlayingAndUsable() throws Exception {
        try (PlainHttpServer server = new PlainHttpServer(MEDIA)) {
            long player = AVPlayer.open(server.url("long.mp3"));
            try {
                long duration = AVPlayer.getDuration(player);
                assertNear(12_040, duration, 60, "duration");
                AVPlayer.start(player);
                sleep(800);
                long before = AVPlayer.getTime(player);
                AVPlayer.setTime(player, 8000);
                sleep(1000);
                // It plays on, from where it was or from the start, and its time says which.
                assertTrue(AVPlayer.isPlaying(player), "playing after the refused seek");
                long first = AVPlayer.getTime(player);
                sleep(400);
                long second = AVPlayer.getTime(player);
                assertTrue(second - first > 200, "the time moves on: " + first + " -> " + second);
                assertTrue(second < before + 1400 + 300, "not at the target: " + before + " -> " + second);
                assertEquals(duration, AVPlayer.getDuration(player), "duration after the refused seek");

                AVPlayer.stop(player);
                assertFalse(AVPlayer.isPlaying(player));
                long stoppedAt = AVPlayer.getTime(player);
                sleep(300);
                assertNear(stoppedAt, AVPlayer.getTime(player), 30, "position while stopped");
                AVPlayer.setTime(player, 3000);  // refused again: it stays where it is
                sleep(300);
                assertNear(stoppedAt, AVPlayer.getTime(player), 30, "position after a second seek");
                AVPlayer.start(player);
                sleep(400);
                assertTrue(AVPlayer.isPlaying(player));
                assertTrue(AVPlayer.getTime(player) > stoppedAt + 200, "plays on after stop and start");
            } finally {
                AVPlayer.close(player);
            }
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void seeksInQuickSuccessionEndAtTheLast(boolean playing) throws Exception {
        withPlayer("tone.m4a", player -> {
            if (playing) AVPlayer.start(player);
            for (long target = 100; target <= 1800; target += 100) {
                long asked = System.nanoTime();
                AVPlayer.setTime(player, target);
                long position = AVPlayer.getTime(player);
                // Playing, the seek may already be done and the sound moved on by the time it is read.
                long since = playing ? (System.nanoTime() - asked) / 1_000_000 + 1 : 0;
                assertTrue(position >= target && position <= target + since, "after the seek to " + target + ": " + position);
            }
            long settled = System.nanoTime();
            sleep(250);
            long elapsed = playing ? (System.nanoTime() - settled) / 1_000_000 : 0;
            long position = AVPlayer.getTime(player);
            // Playing, it has moved on from the last target; paused, it stays there.
            long least = playing ? 1800 + 80 : 1800 - 30;
            assertTrue(position >= least && position <= 1800 + elapsed + 30, "after the seeks: " + position);
            assertEquals(playing, AVPlayer.isPlaying(player));
        });
    }

    @ParameterizedTest
    @ValueSource(strings = {"tone.mp3", "tone.wav"})
    void pausesAtTheEnd(String name) throws Exception {
        withPlayer(name, player -> {
            AVPlayer.setTime(player, 2000);
            AVPlayer.start(player);
            assertTrue(waitFor(player, p -> !AVPlayer.isPlaying(p), 3000), "still playing after the end");
            assertNear(AVPlayer.getDuration(player), AVPlayer.getTime(player), 60, "position at the end");
            // Playing again at the end stops again at once.
            AVPlayer.start(player);
            assertTrue(waitFor(player, p -> !AVPlayer.isPlaying(p), 1000));
            // After a seek back it plays again.
            AVPlayer.setTime(player, 1000);
            AVPlayer.start(player);
            sleep(300);
            assertTrue(AVPlayer.isPlaying(player));
        });
    }

    @Test
    void volumeAndMuteReadBackWhatWasSet() throws Exception {
        withPlayer("tone.wav", player -> {
            assertEquals(1.0f, AVPlayer.getVolume(player));
            assertFalse(AVPlayer.isMuted(player));
            for (float volume : new float[] {0.0f, 0.25f, 0.8f, 1.0f, 2.5f}) {
                AVPlayer.setVolume(player, volume);
                assertEquals(volume, AVPlayer.getVolume(player), "volume " + volume);
            }
            // Outside the player's range of [0, 10] the nearest volume is taken.
            float[][] outside = {{20.0f, 10.0f}, {-1.0f, 0.0f}, {Float.NaN, 0.0f}};
            for (float[] c : outside) {
                AVPlayer.setVolume(player, c[0]);
                assertEquals(c[1], AVPlayer.getVolume(player), "volume " + c[0]);
            }
            AVPlayer.setVolume(player, 2.5f);
            AVPlayer.setMuted(player, true);
            assertTrue(AVPlayer.isMuted(player));
            assertEquals(2.5f, AVPlayer.getVolume(player), "mute keeps the volume");
            AVPlayer.setMuted(player, false);
            assertFalse(AVPlayer.isMuted(player));
        });
    }

    @Test
    void playersAreIndependent() throws Exception {
        long first = AVPlayer.open(url("tone.mp3"));
        long second = AVPlayer.open(url("tone.flac"));
        try {
            assertNotEquals(first, second);
            AVPlayer.setMuted(first, true);
            AVPlayer.setVolume(second, 0.5f);
            AVPlayer.setTime(second, 1200);
            AVPlayer.start(first);
            sleep(400);
            assertTrue(AVPlayer.isPlaying(first));
            assertFalse(AVPlayer.isPlaying(second));
            assertNear(400, AVPlayer.getTime(first), 250, "first plays");
            assertNear(1200, AVPlayer.getTime(second), 30, "second stays where it was put");
            assertFalse(AVPlayer.isMuted(second));
            assertEquals(1.0f, AVPlayer.getVolume(first));
            AVPlayer.close(first);
            first = 0;
            AVPlayer.start(second);
            sleep(200);
            assertTrue(AVPlayer.getTime(second) > 1250, "second plays after the first is closed");
        } finally {
            AVPlayer.close(first);
            AVPlayer.close(second);
        }
    }

    @Test
    void missingFileRaisesFileNotFoundWithTheReason() throws Exception {
        // A name beyond the BMP must reach the message intact.
        Path missing = temp.resolve("gone-\uD834\uDD1E.mp3");
        FileNotFoundException e = assertThrows(FileNotFoundException.class,
                () -> AVPlayer.open(missing.toUri().toASCIIString()));
        assertTrue(e.getMessage().startsWith("Resource not found."), e.getMessage());
        assertTrue(e.getMessage().contains(missing.toString()), e.getMessage());
    }

    @Test
    void filesThatAreNotMediaRaiseIOExceptionWithTheReason() throws Exception {
        Path text = temp.resolve("notes.mp3");
        Files.write(text, "these are not the bytes of a sound\n".repeat(200).getBytes(StandardCharsets.US_ASCII));
        Path zeros = temp.resolve("zeros.m4a");
        Files.write(zeros, new byte[64 * 1024]);
        String[][] cases = {{text.toUri().toASCIIString(), "text file"},
                            {zeros.toUri().toASCIIString(), "Could not determine type of stream"}};
        for (String[] c : cases) {
            IOException e = assertThrows(IOException.class, () -> AVPlayer.open(c[0]));
            assertFalse(e instanceof FileNotFoundException, c[0]);
            assertTrue(e.getMessage().contains(c[1]), e.getMessage());
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"nosuchscheme://host/tone.mp3", "not a url", "/a/plain/path.mp3", ""})
    void urlsNoSourceHandlesAreNotPlayable(String text) {
        long started = System.nanoTime();
        IOException e = assertThrows(IOException.class, () -> AVPlayer.open(text));
        assertEquals("Asset is not playable.", e.getMessage());
        assertTrue(System.nanoTime() - started < 1_000_000_000L, "answered without waiting");
    }

    @Test
    void nullUrlIsNotPlayable() {
        IOException e = assertThrows(IOException.class, () -> AVPlayer.open(null));
        assertEquals("Asset is not playable.", e.getMessage());
    }

    @Test
    void sourceThatNeverAnswersFailsAfterTheBoundedWait() throws Exception {
        try (ServerSocket server = new ServerSocket(0, 8, InetAddress.getLoopbackAddress())) {
            List<Socket> held = new ArrayList<>();
            Thread acceptor = new Thread(() -> {
                try {
                    while (true) held.add(server.accept());
                } catch (IOException closed) {
                    // the test is over
                }
            });
            acceptor.setDaemon(true);
            acceptor.start();
            long started = System.nanoTime();
            IOException e = assertThrows(IOException.class,
                    () -> AVPlayer.open("http://127.0.0.1:" + server.getLocalPort() + "/stream.mp3"));
            long waitedMs = (System.nanoTime() - started) / 1_000_000;
            assertEquals("Failed to load media.", e.getMessage());
            assertTrue(waitedMs >= 9_500 && waitedMs < 14_000, "waited " + waitedMs + " ms");
            assertFalse(held.isEmpty(), "the player connected");
            for (Socket s : held) s.close();
        }
    }

    /**
     * Answers the first connection to `server` after `delayMs` with `mp3` as a
     * stream of unknown length, and keeps the connection open for 5 s.
     */
    private static void streamOnce(ServerSocket server, byte[] mp3, long delayMs) {
        Thread streamer = new Thread(() -> {
            try (Socket client = server.accept()) {
                client.getInputStream().read(new byte[8192]);  // the request; its content does not matter
                Thread.sleep(delayMs);
                var out = client.getOutputStream();
                out.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n".getBytes(StandardCharsets.US_ASCII));
                out.write(mp3);  // no length: the source cannot tell the duration
                out.flush();
                Thread.sleep(5000);
            } catch (IOException | InterruptedException over) {
                // the player closed the connection
            }
        });
        streamer.setDaemon(true);
        streamer.start();
    }

    @Test
    void streamOfUnknownLengthPlaysWithAnIndefiniteDuration() throws Exception {
        byte[] mp3 = Files.readAllBytes(MEDIA.resolve("stream.mp3"));
        try (ServerSocket server = new ServerSocket(0, 8, InetAddress.getLoopbackAddress())) {
            streamOnce(server, mp3, 0);
            long player = AVPlayer.open("http://127.0.0.1:" + server.getLocalPort() + "/live.mp3");
            try {
                assertEquals(Long.MIN_VALUE, AVPlayer.getDuration(player));
                AVPlayer.start(player);
                sleep(500);
                assertTrue(AVPlayer.getTime(player) > 200, "plays: " + AVPlayer.getTime(player));
                assertEquals(Long.MIN_VALUE, AVPlayer.getDuration(player));
            } finally {
                AVPlayer.close(player);
            }
        }
    }

    @Test
    void sourceSlowerThanThePrerollWaitStillOpensThroughThePoll() throws Exception {
        byte[] mp3 = Files.readAllBytes(MEDIA.resolve("stream.mp3"));
        try (ServerSocket server = new ServerSocket(0, 8, InetAddress.getLoopbackAddress())) {
            streamOnce(server, mp3, 400);  // far beyond the short wait for a preroll
            long player = AVPlayer.open("http://127.0.0.1:" + server.getLocalPort() + "/slow.mp3");
            try {
                assertNotEquals(0, player);
                assertFalse(AVPlayer.isPlaying(player));
                AVPlayer.start(player);
                assertTrue(waitFor(player, p -> AVPlayer.getTime(p) > 200, 2000), "plays: " + AVPlayer.getTime(player));
            } finally {
                AVPlayer.close(player);
            }
        }
    }

    @Test
    void zeroHandleDoesNothing() {
        AVPlayer.start(0);
        AVPlayer.stop(0);
        AVPlayer.reset(0);
        AVPlayer.setMuted(0, true);
        AVPlayer.setVolume(0, 0.5f);
        AVPlayer.setTime(0, 1500);
        AVPlayer.close(0);
        assertFalse(AVPlayer.isPlaying(0));
        assertFalse(AVPlayer.isMuted(0));
        assertEquals(0.0f, AVPlayer.getVolume(0));
        assertEquals(Long.MIN_VALUE, AVPlayer.getTime(0));
        assertEquals(Long.MIN_VALUE, AVPlayer.getDuration(0));
    }

    private static long count(String folder) throws IOException {
        try (var entries = Files.list(Paths.get(folder))) {
            return entries.count();
        }
    }

    @Test
    void openAndCloseLeaveNothingRunning() throws Exception {
        String wav = url("tone.wav");
        for (int i = 0; i < 20; i++) AVPlayer.close(AVPlayer.open(wav));
        sleep(200);
        long threads = count("/proc/self/task");
        long descriptors = count("/proc/self/fd");
        for (int i = 0; i < 180; i++) {
            long player = AVPlayer.open(wav);
            if (i % 3 == 0) AVPlayer.start(player);
            AVPlayer.close(player);
        }
        sleep(200);
        // A pipeline or a thread per player would show as growth in the hundreds.
        assertTrue(count("/proc/self/task") - threads <= 4, "threads " + threads + " -> " + count("/proc/self/task"));
        assertTrue(count("/proc/self/fd") - descriptors <= 4,
                "descriptors " + descriptors + " -> " + count("/proc/self/fd"));
    }
}

package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.SoundMonitor;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Objects;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Plays through the default audio output into a real sound server (the null sink of
 * gui-desktop-session) and checks, at the sink's monitor, what a listener would hear. The
 * server is PulseAudio or PipeWire (LAYER_TEST_SOUND_SERVER); on PipeWire the output is
 * pulsesink through pipewire-pulse, or PipeWire's own pipewiresink when LAYER_AUDIO_SINK
 * names it.
 */
class AVPlayerOnSoundServerTest {
    private static final Path MEDIA = Paths.get(Objects.requireNonNull(System.getenv("LAYER_PLAYER_MEDIA_DIR"),
            "LAYER_PLAYER_MEDIA_DIR names the folder of the test media"));
    /** Far above silence, well below the tones (peaks of 0.09 and 0.25 of full scale). */
    private static final double AUDIBLE = 0.02;
    /** Longer than the sound server's buffer, so a change has reached the monitor. */
    private static final long SETTLE_MS = 600;

    @TempDir
    Path temp;

    private static int awaitSound(SoundMonitor monitor, int from) throws InterruptedException {
        long end = System.nanoTime() + 5_000_000_000L;
        int onset;
        while ((onset = monitor.firstAbove(from, AUDIBLE)) < 0) {
            assertTrue(System.nanoTime() < end, "nothing audible reached the sound server");
            Thread.sleep(10);
        }
        return onset;
    }

    private static double levelOver(SoundMonitor monitor, long ms) throws InterruptedException {
        int from = monitor.recordFor(ms);
        return SoundMonitor.rms(monitor.samples(from, from + (int) (ms * SoundMonitor.RATE / 1000)));
    }

    /** What the server lists of the streams playing to it. */
    private static String serverStreams() throws Exception {
        ProcessBuilder builder = new ProcessBuilder("pactl", "list", "sink-inputs").redirectErrorStream(true);
        builder.environment().remove("LD_PRELOAD");  // as for the recorder: not under test
        Process pactl = builder.start();
        String listing = new String(pactl.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, pactl.waitFor(), listing);
        return listing;
    }

    @Test
    void theSoundReachesTheSessionsServerThroughTheChosenOutput() throws Exception {
        String server = Objects.requireNonNull(System.getenv("LAYER_TEST_SOUND_SERVER"), "no sound server");
        boolean pipewireSink = "pipewiresink".equals(System.getenv("LAYER_AUDIO_SINK"));
        long player = AVPlayer.open(MEDIA.resolve("long.mp3").toUri().toASCIIString());
        assertNotEquals(0, player);
        try (SoundMonitor monitor = SoundMonitor.start()) {
            monitor.recordFor(100);
            int from = monitor.position();
            AVPlayer.start(player);
            awaitSound(monitor, from);
            String streams = serverStreams();
            assertEquals(1, streams.split("Sink Input #", -1).length - 1, "one stream plays:\n" + streams);
            switch (server) {
                case "pulseaudio" -> assertTrue(streams.contains("Driver: protocol-native.c"),
                        "a PulseAudio client:\n" + streams);
                // pipewire-pulse marks the streams of its own clients; pipewiresink's is PipeWire's own.
                case "pipewire" -> assertEquals(!pipewireSink, streams.contains("client.api = \"pipewire-pulse\""),
                        (pipewireSink ? "a PipeWire client" : "a client of pipewire-pulse") + ":\n" + streams);
                default -> throw new AssertionError("no sound server in the session: " + server);
            }
        } finally {
            AVPlayer.close(player);
        }
    }

    @Test
    void theToneIsHeardAtItsVolumeAndGoesQuietWhenMutedOrStopped() throws Exception {
        long player = AVPlayer.open(MEDIA.resolve("long.mp3").toUri().toASCIIString());
        assertNotEquals(0, player);
        try (SoundMonitor monitor = SoundMonitor.start()) {
            assertTrue(levelOver(monitor, 300) < 1e-4, "silence before start");
            int from = monitor.position();
            AVPlayer.start(player);
            int onset = awaitSound(monitor, from);
            monitor.awaitSamples(onset + SoundMonitor.RATE);
            short[] tone = monitor.samples(onset + SoundMonitor.RATE / 2, onset + SoundMonitor.RATE);
            assertEquals(440.0, SoundMonitor.frequency(tone), 2.0, "frequency heard");
            assertTrue(SoundMonitor.powerShareAt(tone, 440) > 0.9, "a clean 440 Hz tone");
            double full = SoundMonitor.rms(tone);
            // The file's tone has an RMS of 0.0625 in each channel (-24 dBFS); the MP3 encoding keeps it within 10 %.
            assertEquals(0.0625, full, 0.00625, "the tone's level at volume 1");

            AVPlayer.setVolume(player, 0.25f);
            Thread.sleep(SETTLE_MS);
            double quarter = levelOver(monitor, 400);
            assertEquals(0.25, quarter / full, 0.025, "level at volume 0.25 relative to 1");

            AVPlayer.setVolume(player, 1.0f);
            AVPlayer.setMuted(player, true);
            Thread.sleep(SETTLE_MS);
            assertTrue(levelOver(monitor, 300) < full * 1e-3, "silent when muted");
            AVPlayer.setMuted(player, false);
            Thread.sleep(SETTLE_MS);
            assertEquals(1.0, levelOver(monitor, 300) / full, 0.1, "back at full level once unmuted");

            AVPlayer.stop(player);
            Thread.sleep(SETTLE_MS);
            assertTrue(levelOver(monitor, 300) < 1e-4, "silent when stopped");
        } finally {
            AVPlayer.close(player);
        }
    }

    /** A rising tone whose frequency tells the position: 200 Hz + 100 Hz per second. */
    private Path chirp() throws Exception {
        Path file = temp.resolve("chirp.flac");
        Process ffmpeg = new ProcessBuilder("ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                "-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*(200*t+50*t*t)):s=48000:d=8", "-c:a", "flac",
                file.toString()).inheritIO().start();
        assertEquals(0, ffmpeg.waitFor());
        return file;
    }

    private static double chirpPositionSeconds(short[] window) {
        return (SoundMonitor.frequency(window) - 200.0) / 100.0;
    }

    @Test
    void startResumesWhereGetTimeSaidItStopped() throws Exception {
        long player = AVPlayer.open(chirp().toUri().toASCIIString());
        assertNotEquals(0, player);
        try (SoundMonitor monitor = SoundMonitor.start()) {
            // The recorder connects first: a first start at the very moment the recorder
            // connects to the server was seen to stay silent until started again.
            assertTrue(levelOver(monitor, 300) < 1e-4, "silence before start");
            AVPlayer.start(player);
            Thread.sleep(1500);
            AVPlayer.stop(player);
            Thread.sleep(SETTLE_MS);
            long stoppedAtMs = AVPlayer.getTime(player);
            assertTrue(levelOver(monitor, 200) < 1e-4, "silent when stopped");

            int from = monitor.position();
            AVPlayer.start(player);
            int onset = awaitSound(monitor, from);
            // The frequency 50 to 150 ms into the sound is the position 100 ms after it resumed.
            int window = SoundMonitor.RATE / 10;
            monitor.awaitSamples(onset + window / 2 + window);
            double heardS = chirpPositionSeconds(monitor.samples(onset + window / 2, onset + window / 2 + window));
            double resumedAtS = heardS - 0.1;
            assertEquals(stoppedAtMs / 1000.0, resumedAtS, 0.05,
                    "the position heard after start (getTime said " + stoppedAtMs + " ms)");
        } finally {
            AVPlayer.close(player);
        }
    }

    @Test
    void aPlayerStartedAtOnceAfterOpeningIsHeard() throws Exception {
        try (SoundMonitor monitor = SoundMonitor.start()) {
            monitor.recordFor(300);
            long player = AVPlayer.open(chirp().toUri().toASCIIString());
            try {
                int from = monitor.position();
                long startedAt = System.nanoTime();
                AVPlayer.start(player);
                int onset = awaitSound(monitor, from);
                assertTrue(monitor.arrivalNanos(onset) - startedAt < 1_000_000_000L, "heard at once");
            } finally {
                AVPlayer.close(player);
            }
        }
    }

    @ParameterizedTest
    @ValueSource(longs = {0, 2000})
    void aPlayerStartedLongAfterOpeningIsHeardAtOnceFromItsPosition(long positionMs) throws Exception {
        long player = AVPlayer.open(chirp().toUri().toASCIIString());
        assertNotEquals(0, player);
        try (SoundMonitor monitor = SoundMonitor.start()) {
            if (positionMs > 0) AVPlayer.setTime(player, positionMs);
            Thread.sleep(1500);  // paused, as a player waits for the user
            int from = monitor.position();
            long startedAt = System.nanoTime();
            AVPlayer.start(player);
            int onset = awaitSound(monitor, from);
            double waitedMs = (monitor.arrivalNanos(onset) - startedAt) / 1e6;
            // Not a speed test: a sink that started late would be silent about as long as the player sat
            // paused (1.5 s); the first stream of a process may take a good part of a second on a loaded machine.
            assertTrue(waitedMs < 1000, "the sound came " + waitedMs + " ms after start");
            int window = SoundMonitor.RATE / 10;
            monitor.awaitSamples(onset + window);
            double heardS = chirpPositionSeconds(monitor.samples(onset, onset + window)) - 0.05;
            assertEquals(positionMs / 1000.0, heardS, 0.05, "the position heard first");
        } finally {
            AVPlayer.close(player);
        }
    }
}

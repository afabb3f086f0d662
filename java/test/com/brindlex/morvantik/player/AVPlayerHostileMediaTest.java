package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Files that are empty, cut short, random or built to lie about their size: each open ends with a player that
 * plays what the bytes hold or an IOException, never a crash, and a failed open leaves no thread or descriptor
 * behind. The files are made here from the test
 * media, so that each one differs from a real file only where it is meant to.
 */
class AVPlayerHostileMediaTest {
    private static final Path MEDIA = Paths.get(System.getenv("LAYER_PLAYER_MEDIA_DIR"));

    @TempDir
    static Path temp;

    private static byte[] media(String name) throws IOException {
        return Files.readAllBytes(MEDIA.resolve(name));
    }

    /** Offset of the first occurrence of a four-character code. */
    private static int find(byte[] bytes, String code) {
        byte[] needle = code.getBytes(StandardCharsets.US_ASCII);
        for (int i = 0; i + needle.length <= bytes.length; i++) {
            if (Arrays.equals(bytes, i, i + needle.length, needle, 0, needle.length)) return i;
        }
        throw new AssertionError(code + " not found");
    }

    private static byte[] withInt(byte[] bytes, int offset, int value, ByteOrder order) {
        byte[] copy = bytes.clone();
        ByteBuffer.wrap(copy).order(order).putInt(offset, value);
        return copy;
    }

    /** A WAV whose data chunk claims 4 GiB; `keepSamples` false cuts the file after the chunk header. */
    private static byte[] wavClaimingFourGiB(boolean keepSamples) throws IOException {
        byte[] wav = media("tone.wav");
        int data = find(wav, "data");
        byte[] lying = withInt(wav, data + 4, 0xFFFFFFFF, ByteOrder.LITTLE_ENDIAN);
        return keepSamples ? lying : Arrays.copyOf(lying, data + 8);
    }

    /** The M4A with its sample tables claiming 2^31 samples (sizes and durations). */
    private static byte[] m4aClaimingTwoToTheThirtyOneSamples() throws IOException {
        byte[] m4a = media("tone.m4a");
        int stsz = find(m4a, "stsz");
        int stts = find(m4a, "stts");
        byte[] lying = withInt(m4a, stsz + 12, 0x80000000, ByteOrder.BIG_ENDIAN);  // sample count
        return withInt(lying, stts + 12, 0x80000000, ByteOrder.BIG_ENDIAN);         // first entry's count
    }

    /** Four-byte MPEG audio headers back to back, with no frame data between them. */
    private static byte[] mp3OfHeadersOnly() {
        byte[] bytes = new byte[64 * 1024];
        for (int i = 0; i < bytes.length; i += 4) {
            bytes[i] = (byte) 0xFF;
            bytes[i + 1] = (byte) 0xFB;
            bytes[i + 2] = (byte) 0x90;
            bytes[i + 3] = (byte) 0x64;
        }
        return bytes;
    }

    private static byte[] filled(int length, int value) {
        byte[] bytes = new byte[length];
        Arrays.fill(bytes, (byte) value);
        return bytes;
    }

    private static byte[] random(int length) {
        byte[] bytes = new byte[length];
        new Random(14).nextBytes(bytes);
        return bytes;
    }

    /** Outcomes: a player of that many milliseconds, or (-1) an IOException with the player's reason. */
    private static final long FAILS = -1;

    static Stream<Arguments> hostileMedia() throws IOException {
        return Stream.of(
                Arguments.of("empty.mp3", new byte[0], FAILS),
                Arguments.of("empty.wav", new byte[0], FAILS),
                Arguments.of("random.wav", random(64 * 1024), FAILS),
                Arguments.of("random.mp3", random(64 * 1024), FAILS),
                Arguments.of("random.m4a", random(64 * 1024), FAILS),
                Arguments.of("wav-header-cut.wav", Arrays.copyOf(media("tone.wav"), 30), FAILS),
                Arguments.of("flac-header-cut.flac", Arrays.copyOf(media("tone.flac"), 20), FAILS),
                Arguments.of("m4a-without-its-index.m4a", Arrays.copyOf(media("tone.m4a"), 4096), FAILS),
                Arguments.of("mp3-first-frame-cut.mp3", Arrays.copyOf(media("tone.mp3"), 200), FAILS),
                // The length comes from the bytes there are, not from the header's claim.
                Arguments.of("wav-4gib-no-samples.wav", wavClaimingFourGiB(false), 0L),
                Arguments.of("wav-4gib.wav", wavClaimingFourGiB(true), 2500L),
                Arguments.of("m4a-2e31-samples.m4a", m4aClaimingTwoToTheThirtyOneSamples(), FAILS),
                Arguments.of("mp3-all-ff.mp3", filled(64 * 1024, 0xFF), FAILS),
                Arguments.of("mp3-headers-only.mp3", mp3OfHeadersOnly(), FAILS));
    }

    private static Path write(String name, byte[] bytes) throws IOException {
        return Files.write(temp.resolve(name), bytes);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("hostileMedia")
    void eachOpensAsFarAsItsBytesGoOrRaisesIOException(String name, byte[] bytes, long durationMs) throws Exception {
        String url = write(name, bytes).toUri().toASCIIString();
        if (durationMs == FAILS) {
            IOException e = assertThrows(IOException.class, () -> AVPlayer.open(url));
            assertFalse(e instanceof FileNotFoundException, e.toString());
            assertNotNull(e.getMessage());
            assertFalse(e.getMessage().isBlank());
            return;
        }
        long player = AVPlayer.open(url);
        try {
            assertNotEquals(0, player);
            assertTrue(Math.abs(AVPlayer.getDuration(player) - durationMs) <= 50,
                    "duration " + AVPlayer.getDuration(player));
            // The player works as far as the bytes go.
            AVPlayer.start(player);
            Thread.sleep(100);
            AVPlayer.setTime(player, 1000);
            AVPlayer.stop(player);
            assertFalse(AVPlayer.isPlaying(player));
        } finally {
            AVPlayer.close(player);
        }
    }

    private static long count(String folder) throws IOException {
        try (Stream<Path> entries = Files.list(Paths.get(folder))) {
            return entries.count();
        }
    }

    @Test
    void failedOpensLeaveNoThreadOrDescriptorBehind() throws Exception {
        // The failures that GStreamer reports at once (a cut-off MP4 index can also time out).
        List<String> urls = new ArrayList<>();
        urls.add(write("leak-empty.mp3", new byte[0]).toUri().toASCIIString());
        urls.add(write("leak-random.wav", random(64 * 1024)).toUri().toASCIIString());
        urls.add(write("leak-header-cut.wav", Arrays.copyOf(media("tone.wav"), 30)).toUri().toASCIIString());
        urls.add(write("leak-all-ff.mp3", filled(64 * 1024, 0xFF)).toUri().toASCIIString());
        urls.add(write("leak-2e31.m4a", m4aClaimingTwoToTheThirtyOneSamples()).toUri().toASCIIString());
        for (String url : urls) assertThrows(IOException.class, () -> AVPlayer.open(url));  // plugins loaded
        Thread.sleep(200);
        long threads = count("/proc/self/task");
        long descriptors = count("/proc/self/fd");
        for (int i = 0; i < 10; i++) {
            String url = urls.get(i % urls.size());
            assertThrows(IOException.class, () -> AVPlayer.open(url), url);
        }
        Thread.sleep(200);
        // A thread or a descriptor kept per failed open would add ten.
        assertTrue(count("/proc/self/task") - threads <= 3, "threads " + threads + " -> " + count("/proc/self/task"));
        assertTrue(count("/proc/self/fd") - descriptors <= 3,
                "descriptors " + descriptors + " -> " + count("/proc/self/fd"));
    }
}

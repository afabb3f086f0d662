package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import javax.sound.sampled.UnsupportedAudioFileException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class CAURLInputStreamTest {
    /** Every fill until one delivers nothing. */
    static List<Batch> fillAll(CAURLInputStream s) throws Exception {
        List<Batch> batches = new ArrayList<>();
        while (true) {
            s.fillNativeBuffer(s.handle());
            Batch b = Batch.of(s);
            if (b.limit() == 0) {
                return batches;
            }
            batches.add(b);
        }
    }

    @Test
    void pcmFillsExactly32768BytesOfTheDataChunk() throws Exception {
        String name = "wav-s16-stereo-44100.wav";
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            assertEquals(8192, NativeHooks.record(s.handle())[Batch.PER_READ]);
            List<Batch> batches = fillAll(s);
            ByteArrayOutputStream all = new ByteArrayOutputStream();
            for (int i = 0; i < batches.size(); i++) {
                Batch b = batches.get(i);
                assertEquals(0, b.position());
                if (i < batches.size() - 1) {
                    assertEquals(32768, b.limit(), "fill " + i);
                }
                assertEquals(0, b.offsets().length, "constant packet size: no descriptions");
                assertEquals(b.limit() / 4, b.packets());
                all.write(b.bytes());
            }
            assertArrayEquals(AudioBytes.wavData(Fixtures.bytes(name)), all.toByteArray());
        }
    }

    static Stream<String> variablePacketFiles() {
        return Stream.of("adts-aac-stereo-44100.aac", "mp3-vbr-stereo-44100-xing.mp3",
                "m4a-aac-stereo-44100-moovlast.m4a",
                "flac-s16-stereo-44100.flac");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("variablePacketFiles")
    void variablePacketsComeWholeWithDescriptions(String name) throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            long perRead = NativeHooks.record(s.handle())[Batch.PER_READ];
            long maxPacket = NativeHooks.record(s.handle())[Batch.MAX_PACKET];
            assertEquals(Math.max(1, 32768 / maxPacket), perRead);
            List<byte[]> adtsFrames = name.endsWith(".aac") ? AudioBytes.adtsPayloads(Fixtures.bytes(name)) : null;
            long expectedFirst = 0;
            for (Batch b : fillAll(s)) {
                assertTrue(b.limit() <= 32768, "at most 32768 bytes");
                assertTrue(b.packets() <= perRead, "at most packetsPerRead packets");
                assertEquals(expectedFirst, b.firstPacket());
                b.assertDescriptionsCoverTheBytes();
                for (int i = 0; i < b.offsets().length; i++) {
                    int at = (int) b.offsets()[i];
                    if (adtsFrames != null) {
                        byte[] frame = adtsFrames.get((int) b.firstPacket() + i);
                        assertArrayEquals(frame, Arrays.copyOfRange(b.bytes(), at, at + (int) b.sizes()[i]),
                                "raw AAC frame " + (b.firstPacket() + i));
                    } else if (name.endsWith(".mp3")) {
                        assertTrue(AudioBytes.mpegSync(b.bytes(), at), "MPEG sync at packet " + i);
                    } else if (name.endsWith(".flac")) {
                        assertEquals(0xFF, b.bytes()[at] & 0xFF, "FLAC frame sync");
                        assertEquals(0xF8, b.bytes()[at + 1] & 0xFE, "FLAC frame sync");
                    }
                }
                expectedFirst = b.nextPacket();
            }
            assertTrue(expectedFirst > 0);
        }
    }

    @Test
    void adtsPacketsAreEveryRawFrameOfTheFileInOrder() throws Exception {
        String name = "adts-aac-stereo-44100.aac";
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            ByteArrayOutputStream all = new ByteArrayOutputStream();
            for (Batch b : fillAll(s)) {
                b.appendPackets(all);
            }
            assertArrayEquals(AudioBytes.concat(AudioBytes.adtsPayloads(Fixtures.bytes(name))), all.toByteArray());
        }
    }

    static Stream<String> everyGoodFixture() throws IOException {
        java.nio.file.Path folder = Fixtures.audio("wav-u8-mono-8000.wav").getParent();
        try (Stream<java.nio.file.Path> files = java.nio.file.Files.list(folder)) {
            return files.map(p -> p.getFileName().toString())
                    .filter(n -> n.matches(".*\\.(wav|aiff?|aifc|caf|mp[1-4]|aac|m4a|flac)$") && !n.startsWith("bad-"))
                    .sorted().toList().stream();
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("everyGoodFixture")
    void everyFixtureReadsToItsEndInWholePackets(String name) throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            long packets = 0;
            for (Batch b : fillAll(s)) {
                assertTrue(b.packets() > 0);
                if (b.offsets().length > 0) {
                    b.assertDescriptionsCoverTheBytes();
                }
                packets = b.nextPacket();
            }
            assertTrue(packets > 0, "some packets");
        }
    }

    @Test
    void theEndOfTheDataIsAnEmptyBufferEveryTime() throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("wav-u8-mono-8000.wav"))) {
            fillAll(s);
            for (int i = 0; i < 3; i++) {
                s.fillNativeBuffer(s.handle());
                assertEquals(0, s.nativeBuffer.position());
                assertEquals(0, s.nativeBuffer.limit());
            }
            assertEquals(-1, s.read());
        }
    }

    @Test
    void readingThroughTheInputStreamGivesTheSameBytes() throws Exception {
        String name = "wav-s24-stereo-48000.wav";
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            assertArrayEquals(AudioBytes.wavData(Fixtures.bytes(name)), s.readAllBytes());
        }
    }

    static Stream<Arguments> seeks() {
        return Stream.of(
                Arguments.of("m4a-aac-stereo-44100-moovlast.m4a", 500000L, 21L),   // frame 22050 / 1024
                Arguments.of("adts-aac-stereo-44100.aac", 500000L, 21L),
                Arguments.of("mp3-cbr128-stereo-44100-info.mp3", 500000L, 19L),   // frame 22050 / 1152
                Arguments.of("wav-s16-stereo-44100.wav", 250000L, 11025L),        // one frame per packet
                Arguments.of("wav-s16-stereo-44100.wav", 1L, 0L),                 // frame 0.0441 truncates to 0
                Arguments.of("m4a-aac-stereo-44100-moovlast.m4a", 0L, 0L));
    }

    @ParameterizedTest(name = "{0} to {1} us")
    @MethodSource("seeks")
    void seekMovesTheNextFillToThePacketOfTheFrame(String name, long microseconds, long packet) throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url(name))) {
            s.fillNativeBuffer(s.handle());
            s.fillNativeBuffer(s.handle());
            s.seek(microseconds);
            s.fillNativeBuffer(s.handle());
            Batch b = Batch.of(s);
            assertEquals(packet, b.firstPacket());
            if (name.endsWith(".wav")) {
                byte[] data = AudioBytes.wavData(Fixtures.bytes(name));
                assertArrayEquals(Arrays.copyOfRange(data, (int) packet * 4, (int) packet * 4 + b.limit()), b.bytes());
            }
        }
    }

    @Test
    void readingResumesAfterASeekFromTheEnd() throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("wav-u8-mono-8000.wav"))) {
            byte[] all = s.readAllBytes();
            s.seek(0);
            assertArrayEquals(all, s.readAllBytes());
            assertTrue(s.isSeekable());
        }
    }

    @Test
    void aSmallBufferGetsWholePacketsThatFit() throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("wav-s16-stereo-44100.wav"), 1002)) {
            s.fillNativeBuffer(s.handle());
            assertEquals(1000, s.nativeBuffer.limit());
            assertEquals(250, Batch.of(s).packets());
        }
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("adts-aac-stereo-44100.aac"), 2000)) {
            for (Batch b : fillAll(s)) {
                assertTrue(b.limit() <= 2000);
                b.assertDescriptionsCoverTheBytes();
            }
        }
    }

    @Test
    void aPacketThatDoesNotFitTheBufferIsAnErrorNotTheEnd() throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("adts-aac-stereo-44100.aac"), 16)) {
            long[] before = NativeHooks.record(s.handle());
            IOException e = assertThrows(IOException.class, () -> s.fillNativeBuffer(s.handle()));
            assertTrue(e.getMessage().contains("does not fit the native buffer of 16 bytes"), e.getMessage());
            assertArrayEquals(before, NativeHooks.record(s.handle()));
        }
    }

    @Test
    void packetsLargerThanTheReadSizeAreReadOneAtATime() throws Exception {
        String url = Fixtures.url("flac-blocksize-65535-mono-44100.flac");
        try (CAURLInputStream s = new CAURLInputStream(url, 1 << 20)) {
            long maxPacket = NativeHooks.record(s.handle())[Batch.MAX_PACKET];
            assertTrue(maxPacket > 32768, "fixture has packets above 32768 bytes: " + maxPacket);
            assertEquals(1, NativeHooks.record(s.handle())[Batch.PER_READ]);
            List<Batch> batches = fillAll(s);
            assertTrue(batches.size() >= 2);
            for (Batch b : batches) {
                assertEquals(1, b.packets());
                b.assertDescriptionsCoverTheBytes();
            }
            assertTrue(batches.get(0).limit() > 32768);
        }
        try (CAURLInputStream s = new CAURLInputStream(url)) {
            IOException e = assertThrows(IOException.class, s::read);
            assertTrue(e.getMessage().contains("does not fit the native buffer of 32768 bytes"), e.getMessage());
        }
    }

    @Test
    void theCookieComesFromTheContainer() throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("m4a-aac-stereo-44100-moovlast.m4a"))) {
            assertTrue(NativeHooks.record(s.handle())[Batch.COOKIE] > 0);
        }
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("wav-s16-stereo-44100.wav"))) {
            assertEquals(0, NativeHooks.record(s.handle())[Batch.COOKIE]);
        }
    }

    static Stream<Arguments> bufferFailures() {
        return Stream.of(
                Arguments.of(null, "Failed to get native buffer ()"),
                Arguments.of(ByteBuffer.allocate(32768), "Failed to get address for native buffer ()"));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("bufferFailures")
    void aFillWithoutADirectBufferFailsAndChangesNothing(ByteBuffer buffer, String message) throws Exception {
        try (CAURLInputStream s = new CAURLInputStream(Fixtures.url("adts-aac-stereo-44100.aac"))) {
            s.fillNativeBuffer(s.handle());
            long[] before = NativeHooks.record(s.handle());
            ByteBuffer direct = s.nativeBuffer;
            s.nativeBuffer = buffer;
            IOException e = assertThrows(IOException.class, () -> s.fillNativeBuffer(s.handle()));
            assertEquals(message, e.getMessage());
            assertArrayEquals(before, NativeHooks.record(s.handle()));
            s.nativeBuffer = direct;
        }
    }

    @Test
    void openFailures() throws Exception {
        String missing = Fixtures.url("no-such-file.m4a");
        FileNotFoundException notFound = assertThrows(FileNotFoundException.class, () -> new CAURLInputStream(missing));
        assertEquals(missing, notFound.getMessage());
        for (String notURL : new String[] {"/tmp/x.wav", "", "file:///a b.wav"}) {
            UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                    () -> new CAURLInputStream(notURL));
            assertTrue(e.getMessage().startsWith("Failed to open audio file ("), e.getMessage());
        }
        java.nio.file.Path text = java.nio.file.Files.createTempFile("not-audio", ".txt");
        try {
            java.nio.file.Files.writeString(text, "no audio here ".repeat(200));
            UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                    () -> new CAURLInputStream(text.toUri().toString()));
            assertTrue(e.getMessage().startsWith("Failed to open audio file ("), e.getMessage());
        } finally {
            java.nio.file.Files.delete(text);
        }
    }

    @Test
    void noHandleIsNeverDereferenced() throws Exception {
        CAURLInputStream s = new CAURLInputStream(Fixtures.url("wav-u8-mono-8000.wav"));
        s.close();
        s.close();  // closing twice is harmless
        s.close(0);
        IOException fill = assertThrows(IOException.class, () -> s.fillNativeBuffer(0));
        assertEquals("Audio file stream is not open (no native handle)", fill.getMessage());
        assertThrows(IOException.class, () -> s.seek(0, 0));
        assertThrows(IOException.class, s::read);
        assertThrows(IOException.class, () -> s.seek(0));
    }

    @Test
    void tenThousandOpenFillCloseCycles() throws Exception {
        String url = Fixtures.url("m4a-aac-stereo-44100-moovlast.m4a");
        for (int i = 0; i < 10_000; i++) {
            try (CAURLInputStream s = new CAURLInputStream(url)) {
                s.fillNativeBuffer(s.handle());
                assertTrue(s.nativeBuffer.hasRemaining());
            }
        }
    }
}

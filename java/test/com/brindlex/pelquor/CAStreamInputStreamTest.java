package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class CAStreamInputStreamTest {
    static final InputStream NOTHING = InputStream.nullInputStream();

    static CAStreamInputStream parser(int capacity) throws Exception {
        return new CAStreamInputStream(NOTHING, 0, 4096, capacity);
    }

    /** Pushes {@code bytes} in chunks, emptying the buffer before each push as the Java side must. */
    static List<Batch> pushInChunks(CAStreamInputStream s, byte[] bytes, int chunk) throws Exception {
        List<Batch> batches = new ArrayList<>();
        for (int at = 0; at < bytes.length; at += chunk) {
            byte[] part = Arrays.copyOfRange(bytes, at, Math.min(bytes.length, at + chunk));
            s.nativeBuffer.limit(0);
            s.fillNativeBuffer(s.handle(), part, part.length);
            Batch b = Batch.of(s);
            if (b.limit() > 0) {
                batches.add(b);
            }
        }
        return batches;
    }

    static Stream<Arguments> chunkings() {
        return Stream.of(1, 7, 333, 4096, 65536).flatMap(chunk -> Stream.of(
                Arguments.of("adts-aac-stereo-44100.aac", chunk),
                Arguments.of("mp3-vbr-stereo-44100-xing.mp3", chunk)));
    }

    @ParameterizedTest(name = "{0} in chunks of {1}")
    @MethodSource("chunkings")
    void batchesOfVariablePacketsAreNumberedAndDescribedFromTheBufferStart(String name, int chunk) throws Exception {
        byte[] file = Fixtures.bytes(name);
        List<Long> sizesInOneGo = packetSizes(name, file.length);
        try (CAStreamInputStream s = parser(1 << 20)) {
            long expectedFirst = 0;
            List<Long> sizes = new ArrayList<>();
            ByteArrayOutputStream packets = new ByteArrayOutputStream();
            for (Batch b : pushInChunks(s, file, chunk)) {
                assertEquals(0, b.position());
                assertEquals(expectedFirst, b.firstPacket(), "a new batch starts at the previous next packet");
                b.assertDescriptionsCoverTheBytes();
                for (long size : b.sizes()) {
                    sizes.add(size);
                }
                b.appendPackets(packets);
                expectedFirst = b.nextPacket();
            }
            assertEquals(sizesInOneGo, sizes, "any split of the input gives the same packets");
            if (name.endsWith(".aac")) {
                assertArrayEquals(AudioBytes.concat(AudioBytes.adtsPayloads(file)), packets.toByteArray());
            }
        }
    }

    static List<Long> packetSizes(String name, int chunk) throws Exception {
        List<Long> sizes = new ArrayList<>();
        try (CAStreamInputStream s = parser(1 << 20)) {
            for (Batch b : pushInChunks(s, Fixtures.bytes(name), chunk)) {
                for (long size : b.sizes()) {
                    sizes.add(size);
                }
            }
        }
        return sizes;
    }

    /** An ADTS frame (AAC LC, 44100 Hz, stereo, no CRC) around {@code payload} bytes of noise. */
    static byte[] adtsFrame(int payload, long seed) {
        int length = payload + 7;
        byte[] f = new byte[length];
        f[0] = (byte) 0xFF;
        f[1] = (byte) 0xF1;
        f[2] = (byte) 0x50;
        f[3] = (byte) (0x80 | ((length >> 11) & 3));
        f[4] = (byte) (length >> 3);
        f[5] = (byte) (((length & 7) << 5) | 0x1F);
        f[6] = (byte) 0xFC;
        new java.util.Random(seed).ints(payload).forEach(new java.util.function.IntConsumer() {
            int at = 7;

            @Override
            public void accept(int value) {
                f[at++] = (byte) value;
            }
        });
        return f;
    }

    static byte[] adtsFrames(int... payloads) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int p : payloads) {
            out.writeBytes(adtsFrame(p, p));
        }
        return out.toByteArray();
    }

    /** Pushes {@code bytes} in chunks of {@code chunk} without emptying the buffer: one batch. */
    static void pushBatch(CAStreamInputStream s, byte[] bytes, int chunk) throws Exception {
        for (int at = 0; at < bytes.length; at += chunk) {
            byte[] part = Arrays.copyOfRange(bytes, at, Math.min(bytes.length, at + chunk));
            s.fillNativeBuffer(s.handle(), part, part.length);
        }
    }

    @ParameterizedTest(name = "chunks of {0}")
    @ValueSource(ints = {1, 7, 333, 4096})
    void aBatchGrowsByAppendingAndStartsAfterThePreviousOne(int chunk) throws Exception {
        try (CAStreamInputStream s = parser(65536)) {
            // The parser trusts the first frame once the second header confirms it.
            pushBatch(s, adtsFrames(300, 300), chunk);
            assertEquals(2, Batch.of(s).nextPacket());
            s.nativeBuffer.limit(0);

            pushBatch(s, adtsFrames(400, 410, 390), chunk);
            Batch three = Batch.of(s);
            assertEquals(0, three.position());
            assertEquals(1200, three.limit());
            assertEquals(2, three.firstPacket(), "the previous next packet");
            assertEquals(5, three.nextPacket());
            assertArrayEquals(new long[] {0, 400, 810}, three.offsets());
            assertArrayEquals(new long[] {400, 410, 390}, three.sizes());

            pushBatch(s, adtsFrames(420, 380), chunk);
            Batch five = Batch.of(s);
            assertEquals(2000, five.limit());
            assertEquals(2, five.firstPacket(), "unchanged while the buffer is not emptied");
            assertEquals(7, five.nextPacket());
            assertArrayEquals(new long[] {0, 400, 810, 1200, 1620}, five.offsets());
            assertArrayEquals(AudioBytes.concat(AudioBytes.adtsPayloads(adtsFrames(400, 410, 390, 420, 380))),
                    five.bytes());
        }
    }

    @Test
    void packetsPushedBeforeTheBufferIsEmptiedJoinTheBatch() throws Exception {
        byte[] file = Fixtures.bytes("adts-aac-stereo-44100.aac");
        try (CAStreamInputStream s = parser(1 << 20)) {
            s.fillNativeBuffer(s.handle(), Arrays.copyOfRange(file, 0, 3000), 3000);
            Batch first = Batch.of(s);
            assertTrue(first.packets() > 1);
            first.assertDescriptionsCoverTheBytes();
            // More packets without emptying: they land after the ones in the buffer.
            byte[] more = Arrays.copyOfRange(file, 3000, 6000);
            s.fillNativeBuffer(s.handle(), more, more.length);
            Batch joined = Batch.of(s);
            assertEquals(first.firstPacket(), joined.firstPacket());
            assertTrue(joined.packets() > first.packets());
            joined.assertDescriptionsCoverTheBytes();
            assertArrayEquals(first.offsets(), Arrays.copyOf(joined.offsets(), first.offsets().length));
            assertArrayEquals(first.bytes(), Arrays.copyOf(joined.bytes(), first.limit()));
            assertEquals(joined.limit(), (int) joined.record()[Batch.SIZE]);
            // Emptied: the next batch starts where this one ended.
            s.nativeBuffer.limit(0);
            byte[] rest = Arrays.copyOfRange(file, 6000, 9000);
            s.fillNativeBuffer(s.handle(), rest, rest.length);
            assertEquals(joined.nextPacket(), Batch.of(s).firstPacket());
        }
    }

    @Test
    void aHeaderAloneSetsTheFormatAndLeavesTheBufferAlone() throws Exception {
        byte[] file = Fixtures.bytes("wav-s16-stereo-44100.wav");
        int dataStart = file.length - AudioBytes.wavData(file).length;
        try (CAStreamInputStream s = parser(65536)) {
            assertEquals(0, NativeHooks.record(s.handle())[Batch.FORMAT]);
            // The header and less than one frame of audio.
            int header = dataStart + 3;
            s.fillNativeBuffer(s.handle(), Arrays.copyOf(file, header), header);
            assertEquals(Fixtures.code("lpcm"), NativeHooks.record(s.handle())[Batch.FORMAT]);
            assertEquals(0, s.nativeBuffer.limit());
            assertEquals(0, Batch.of(s).packets());
        }
    }

    @Test
    void constantSizePacketsComeWithoutDescriptions() throws Exception {
        byte[] file = Fixtures.bytes("wav-s16-stereo-44100.wav");
        try (CAStreamInputStream s = parser(1 << 20)) {
            ByteArrayOutputStream data = new ByteArrayOutputStream();
            for (Batch b : pushInChunks(s, file, 1000)) {
                assertEquals(0, b.offsets().length);
                assertEquals(b.limit() / 4, b.packets());
                data.write(b.bytes());
            }
            assertArrayEquals(AudioBytes.wavData(file), data.toByteArray());
        }
    }

    @Test
    void theCookieComesFromTheStream() throws Exception {
        byte[] file = Fixtures.bytes("m4a-aac-mono-16000-moovfirst.m4a");
        try (CAStreamInputStream s = parser(1 << 20)) {
            pushInChunks(s, file, 512);
            assertTrue(NativeHooks.record(s.handle())[Batch.COOKIE] > 0);
        }
    }

    @Test
    void packetsThatDoNotFitAreDroppedAndNothingChanges() throws Exception {
        byte[] file = Fixtures.bytes("adts-aac-stereo-44100.aac");
        byte[] first = Arrays.copyOf(file, 3000);
        int firstBatch;
        try (CAStreamInputStream s = parser(1 << 20)) {
            s.fillNativeBuffer(s.handle(), first, first.length);
            firstBatch = s.nativeBuffer.limit();
        }
        assertTrue(firstBatch > 0);
        // Room for the first batch and 5 bytes: no packet of the next push fits.
        try (CAStreamInputStream s = parser(firstBatch + 5)) {
            s.fillNativeBuffer(s.handle(), first, first.length);
            Batch before = Batch.of(s);
            assertEquals(firstBatch, before.limit());
            byte[] more = Arrays.copyOfRange(file, 3000, 7000);
            IOException e = assertThrows(IOException.class, () -> s.fillNativeBuffer(s.handle(), more, more.length));
            assertEquals("Native buffer to small for decoded audio ()", e.getMessage());
            Batch after = Batch.of(s);
            assertEquals(before.limit(), after.limit());
            assertArrayEquals(before.record(), after.record());
            assertArrayEquals(before.bytes(), after.bytes());
        }
    }

    @Test
    void countsOutsideTheArrayParseNothing() throws Exception {
        byte[] file = Fixtures.bytes("adts-aac-stereo-44100.aac");
        try (CAStreamInputStream s = parser(1 << 20)) {
            long[] before = NativeHooks.record(s.handle());
            for (int count : new int[] {-1, Integer.MIN_VALUE, file.length + 1, Integer.MAX_VALUE}) {
                assertThrows(ArrayIndexOutOfBoundsException.class, () -> s.fillNativeBuffer(s.handle(), file, count),
                        "count " + count);
                assertArrayEquals(before, NativeHooks.record(s.handle()));
            }
            assertThrows(NullPointerException.class, () -> s.fillNativeBuffer(s.handle(), null, 0));
            // Nothing was parsed: the whole file still gives every packet from packet 0.
            s.fillNativeBuffer(s.handle(), file, file.length);
            assertEquals(0, Batch.of(s).firstPacket());
            assertEquals(packetSizes("adts-aac-stereo-44100.aac", file.length).size(), Batch.of(s).packets());
        }
    }

    static Stream<Arguments> bufferFailures() {
        return Stream.of(
                Arguments.of(null, "Failed to obtain native buffer ()"),
                Arguments.of(ByteBuffer.allocate(65536), "Failed to obtain direct buffer address ()"));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("bufferFailures")
    void packetsWithoutADirectBufferFail(ByteBuffer buffer, String message) throws Exception {
        byte[] file = Fixtures.bytes("wav-s16-stereo-44100.wav");
        try (CAStreamInputStream s = parser(65536)) {
            long[] before = NativeHooks.record(s.handle());
            s.nativeBuffer = buffer;
            IOException e = assertThrows(IOException.class, () -> s.fillNativeBuffer(s.handle(), file, 2000));
            assertEquals(message, e.getMessage());
            long[] after = NativeHooks.record(s.handle());
            assertEquals(before[Batch.FIRST], after[Batch.FIRST]);
            assertEquals(before[Batch.NEXT], after[Batch.NEXT]);
        }
    }

    @Test
    void readingTheStreamGivesEveryPacket() throws Exception {
        byte[] file = Fixtures.bytes("adts-aac-stereo-44100.aac");
        try (CAStreamInputStream s = new CAStreamInputStream(new ByteArrayInputStream(file), 0)) {
            assertArrayEquals(AudioBytes.concat(AudioBytes.adtsPayloads(file)), s.readAllBytes());
            assertEquals(-1, s.read());
        }
    }

    static Stream<String> everyGoodFixture() throws Exception {
        return CAURLInputStreamTest.everyGoodFixture();
    }

    /** Every fixture through the Java reader: packets, or the parser's refusal of an index behind the data. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("everyGoodFixture")
    void everyFixtureParsesAsAStream(String name) throws Exception {
        byte[] file = Fixtures.bytes(name);
        try (CAStreamInputStream s = new CAStreamInputStream(new ByteArrayInputStream(file), 0)) {
            // Their packet index comes after the audio (M4A moov, CAF pakt): not a stream.
            if (name.contains("moovlast") || name.equals("caf-alac-mono-44100.caf")) {
                IOException e = assertThrows(IOException.class, s::readAllBytes);
                assertEquals("Failed to parse bytes from audio stream (optm)", e.getMessage());
                return;
            }
            byte[] packets = s.readAllBytes();
            assertTrue(packets.length > 0 && packets.length <= file.length, name + ": " + packets.length);
        }
    }

    @Test
    void aStreamWithoutPacketsEndsTheWaitOfAReader() throws Exception {
        try (CAStreamInputStream s = new CAStreamInputStream(new ByteArrayInputStream(new byte[0]), 0)) {
            assertEquals(-1, s.read());
            assertThrows(EOFException.class, s::fillNativeBuffer);
        }
    }

    @Test
    void noHandleIsNeverDereferenced() throws Exception {
        CAStreamInputStream s = parser(65536);
        s.close();
        s.close(0);
        IOException e = assertThrows(IOException.class, () -> s.fillNativeBuffer(0, new byte[4], 4));
        assertEquals("Audio parser stream is not open (no native handle)", e.getMessage());
        assertThrows(IOException.class, s::read);
    }

    @Test
    void tenThousandOpenFillCloseCycles() throws Exception {
        byte[] head = Arrays.copyOf(Fixtures.bytes("m4a-aac-mono-16000-moovfirst.m4a"), 8192);
        for (int i = 0; i < 10_000; i++) {
            try (CAStreamInputStream s = parser(65536)) {
                s.fillNativeBuffer(s.handle(), head, head.length);
            }
        }
    }
}

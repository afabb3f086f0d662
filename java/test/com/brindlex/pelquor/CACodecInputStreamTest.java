package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.UnsupportedAudioFileException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class CACodecInputStreamTest {
    /** A fixture, the sample size it is decoded to, and whether its codec is lossy. */
    record Fixture(String name, int bits, boolean lossy, boolean streamable) {
        int channels() {
            return name.contains("mono") ? 1 : 2;
        }

        @Override
        public String toString() {
            return name;
        }
    }

    static final Fixture[] FIXTURES = {
        new Fixture("wav-s16-stereo-44100.wav", 16, false, true),
        new Fixture("wav-u8-mono-8000.wav", 8, false, true),
        new Fixture("wav-s24-stereo-48000.wav", 24, false, true),
        new Fixture("wav-s32-stereo-22050.wav", 32, false, true),
        new Fixture("wav-f32-stereo-44100.wav", 16, false, true),
        new Fixture("wav-f64-mono-16000.wav", 16, false, true),
        new Fixture("wav-ulaw-mono-8000.wav", 16, false, true),
        new Fixture("wav-alaw-mono-8000.wav", 16, false, true),
        new Fixture("wav-sox-s16-mono-16000.wav", 16, false, true),
        new Fixture("aiff-s16-stereo-44100.aiff", 16, false, true),
        new Fixture("aiff-s8-mono-8000.aiff", 8, false, true),
        new Fixture("aiff-s24-stereo-48000.aiff", 24, false, true),
        new Fixture("aifc-sowt-stereo-22050.aifc", 16, false, true),
        new Fixture("aifc-fl32-stereo-44100.aifc", 16, false, true),
        new Fixture("aifc-ulaw-mono-8000.aifc", 16, false, true),
        new Fixture("caf-s16le-stereo-44100.caf", 16, false, true),
        new Fixture("caf-s24be-mono-16000.caf", 24, false, true),
        new Fixture("caf-alac-mono-44100.caf", 16, false, false),
        new Fixture("caf-aac-stereo-44100.caf", 16, true, true),
        new Fixture("mp3-cbr128-stereo-44100-info.mp3", 16, true, true),
        new Fixture("mp3-cbr96-stereo-32000-noxing.mp3", 16, true, true),
        new Fixture("mp3-vbr-stereo-44100-xing.mp3", 16, true, true),
        new Fixture("mp3-vbr-stereo-48000-noxing.mp3", 16, true, true),
        new Fixture("mp3-mpeg2-mono-22050.mp3", 16, true, true),
        new Fixture("mp3-mpeg25-mono-8000.mp3", 16, true, true),
        new Fixture("mp3-id3v2-id3v1-stereo-44100.mp3", 16, true, true),
        new Fixture("mp2-stereo-48000.mp2", 16, true, true),
        new Fixture("mp2-mpeg2-mono-22050.mp2", 16, true, true),
        new Fixture("adts-aac-stereo-44100.aac", 16, true, true),
        new Fixture("adts-aac-mono-16000.aac", 16, true, true),
        new Fixture("m4a-aac-stereo-44100-moovlast.m4a", 16, true, false),
        new Fixture("m4a-aac-mono-16000-moovfirst.m4a", 16, true, true),
        new Fixture("m4a-alac-stereo-44100.m4a", 16, false, true),
        new Fixture("mp4-flac-stereo-48000.mp4", 16, false, true),
        new Fixture("mp4-mp3-stereo-44100.mp4", 16, true, true),
        new Fixture("flac-s16-stereo-44100.flac", 16, false, true),
        new Fixture("flac-s24-mono-16000.flac", 24, false, true),
        new Fixture("flac-variable-blocksize-stereo-22050.flac", 16, false, true),
    };

    static Stream<Fixture> fixtures() {
        return Arrays.stream(FIXTURES);
    }

    static Stream<Arguments> streamableFixturesInChunks() {
        return fixtures().filter(Fixture::streamable)
                .flatMap(f -> Stream.of(1, 333, 8192).map(chunk -> Arguments.of(f, chunk)));
    }

    static byte[] decodeFile(Fixture f, AudioFormat target) throws Exception {
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(f.name()));
                CACodecInputStream pcm = new CACodecInputStream(target, file)) {
            return Pcm.readAll(pcm, 5000);
        }
    }

    static byte[] decodeStream(Fixture f, AudioFormat target, int chunk) throws Exception {
        InputStream bytes = new ByteArrayInputStream(Fixtures.bytes(f.name()));
        try (CAStreamInputStream parser = new CAStreamInputStream(bytes, 0, chunk, 1 << 16);
                CACodecInputStream pcm = new CACodecInputStream(target, parser)) {
            return Pcm.readAll(pcm, 4096);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("fixtures")
    void fileFixturesDecodeLikeTheReferenceDecoder(Fixture f) throws Exception {
        byte[] decoded = decodeFile(f, Pcm.target(f.bits(), f.channels(), false));
        byte[] reference = Pcm.ffmpegDecode(Fixtures.audio(f.name()), f.bits());
        assertEquals(reference.length, decoded.length, "same number of frames");
        if (f.lossy()) {
            assertTrue(Pcm.largestDifference(reference, decoded, f.bits() / 8) <= 1, "within one step");
        } else {
            assertArrayEquals(reference, decoded);
        }
    }

    /**
     * Damaged files: random bytes in the middle of the audio cost the damaged
     * packets only; a file cut inside a packet gives the whole packets before the cut.
     * (An M4A cut inside its index after the audio cannot be opened at all.)
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("damaged")
    void damagedFilesDecodeWhatIsLeft(String name) throws Exception {
        String channels = name.contains("mono") ? "mono" : "stereo";
        byte[] decoded;
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(name));
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, channels.equals("mono") ? 1 : 2, false),
                        file)) {
            decoded = Pcm.readAll(pcm, 8192);
        }
        byte[] reference = Pcm.ffmpegDecode(Fixtures.audio(name), 16);
        assertTrue(decoded.length >= reference.length * 8 / 10, decoded.length + " of " + reference.length);
    }

    static Stream<String> damaged() throws IOException {
        try (Stream<Path> files = Files.list(Fixtures.audio("wav-s16-stereo-44100.wav").getParent())) {
            return files.map(p -> p.getFileName().toString()).filter(n -> n.startsWith("bad-"))
                    .filter(n -> !n.equals("bad-truncated-m4a-moovlast.m4a")).sorted().toList()
                    .stream();
        }
    }

    @ParameterizedTest(name = "{0} in chunks of {1}")
    @MethodSource("streamableFixturesInChunks")
    void pushedBytesDecodeToTheSamePcmAsTheFile(Fixture f, int chunk) throws Exception {
        AudioFormat target = Pcm.target(f.bits(), f.channels(), false);
        assertArrayEquals(decodeFile(f, target), decodeStream(f, target, chunk));
    }

    @Test
    void byteOrderWidthAndChannelsFollowTheTarget() throws Exception {
        Fixture f = FIXTURES[2];  // 24-bit stereo
        byte[] little = decodeFile(f, Pcm.target(24, 2, false));
        assertArrayEquals(Pcm.swapBytes(little, 3), decodeFile(f, Pcm.target(24, 2, true)));
        // Widening to 32 bits appends a zero byte; narrowing to 16 drops the lowest.
        byte[] wide = decodeFile(f, Pcm.target(32, 2, false));
        byte[] narrow = decodeFile(f, Pcm.target(16, 2, false));
        for (int i = 0; i < little.length / 3; i++) {
            assertEquals(0, wide[4 * i]);
            assertEquals(little[3 * i + 2], wide[4 * i + 3]);
            assertEquals(little[3 * i + 2], narrow[2 * i + 1]);
            assertEquals(little[3 * i + 1], narrow[2 * i]);
        }
        // Stereo to mono and back keeps the frame count.
        byte[] mono = decodeFile(f, Pcm.target(16, 1, false));
        assertEquals(narrow.length / 2, mono.length);
        byte[] stereo = decodeFile(FIXTURES[1], Pcm.target(16, 2, false));
        byte[] monoAgain = decodeFile(FIXTURES[1], Pcm.target(16, 1, false));
        assertEquals(monoAgain.length * 2, stereo.length);
        for (int i = 0; i < monoAgain.length / 2; i++) {
            assertEquals(Pcm.sample(monoAgain, i, 2), Pcm.sample(stereo, 2 * i, 2));
            assertEquals(Pcm.sample(monoAgain, i, 2), Pcm.sample(stereo, 2 * i + 1, 2));
        }
    }

    @Test
    void aStandardSignedPcmFormatAndAnUnspecifiedRateAreAccepted() throws Exception {
        Fixture f = FIXTURES[0];
        AudioFormat standard = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16, 2, 4,
                AudioSystem.NOT_SPECIFIED, false);
        assertArrayEquals(decodeFile(f, Pcm.target(44100f, 16, 2, false)), decodeFile(f, standard));
        AudioFormat unsigned = new AudioFormat(AudioFormat.Encoding.PCM_UNSIGNED, 44100f, 8, 2, 2, 44100f, false);
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(f.name()))) {
            assertThrows(IllegalArgumentException.class, () -> new CACodecInputStream(unsigned, file));
        }
    }

    @Test
    void resamplingKeepsTheDurationOfTheSource() throws Exception {
        Fixture f = FIXTURES[0];  // 22050 frames at 44.1 kHz
        byte[] at48k = decodeFile(f, Pcm.target(48000f, 16, 2, false));
        assertEquals(22050 * 48000.0 / 44100, at48k.length / 4, 4);
    }

    static Stream<Arguments> rateChanges() {
        return Stream.of(
                Arguments.of("flac-s16-stereo-44100.flac", 48000f),
                Arguments.of("flac-s16-stereo-44100.flac", 22050f),
                Arguments.of("wav-s16-stereo-44100.wav", 48000f));
    }

    /** Reads the next bytes of {@code in} into {@code out}; false at the end. */
    static boolean readNext(InputStream in, ByteArrayOutputStream out, byte[] buffer) throws IOException {
        int n = in.read(buffer);
        if (n > 0) {
            out.write(buffer, 0, n);
        }
        return n >= 0;
    }

    /**
     * A rate change gives the same bytes every time for the same file. The two
     * decodes run side by side, a read of each in turn, as two in one program may.
     */
    @ParameterizedTest(name = "{0} to {1} Hz")
    @MethodSource("rateChanges")
    void resamplingGivesTheSameBytesEveryTime(String name, float rate) throws Exception {
        AudioFormat target = Pcm.target(rate, 16, 2, false);
        ByteArrayOutputStream once = new ByteArrayOutputStream();
        ByteArrayOutputStream again = new ByteArrayOutputStream();
        byte[] buffer = new byte[3000];
        try (CAURLInputStream firstFile = new CAURLInputStream(Fixtures.url(name));
                CACodecInputStream first = new CACodecInputStream(target, firstFile);
                CAURLInputStream secondFile = new CAURLInputStream(Fixtures.url(name));
                CACodecInputStream second = new CACodecInputStream(target, secondFile)) {
            for (boolean more = true; more;) {
                more = readNext(first, once, buffer) | readNext(second, again, buffer);
            }
        }
        assertTrue(once.size() > 40000, once.size() + " bytes");
        assertArrayEquals(once.toByteArray(), again.toByteArray());
    }

    @Test
    void eachFillDecodesTheWholeFramesThatFit() throws Exception {
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(FIXTURES[0].name()));
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), file, 32770)) {
            pcm.fillNativeBuffer();
            assertEquals(0, pcm.nativeBuffer.position());
            assertEquals(32768, pcm.nativeBuffer.limit());
            long[] record = NativeHooks.record(pcm.handle());
            assertEquals(0, record[Batch.FIRST]);
            assertEquals(8192, record[Batch.NEXT]);
            pcm.nativeBuffer.position(pcm.nativeBuffer.limit());
            pcm.fillNativeBuffer();
            record = NativeHooks.record(pcm.handle());
            assertEquals(8192, record[Batch.FIRST]);
            assertEquals(16384, record[Batch.NEXT]);
        }
    }

    @Test
    void theEndGivesTheRemainingFramesThenNothingOnEveryFill() throws Exception {
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(FIXTURES[0].name()));
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), file, 40000)) {
            int total = 0;
            int[] limits = new int[4];
            for (int i = 0; i < limits.length; i++) {
                pcm.fillNativeBuffer();
                limits[i] = pcm.nativeBuffer.limit();
                total += limits[i];
                assertEquals(0, pcm.nativeBuffer.position());
            }
            assertEquals(22050 * 4, total);
            assertEquals(22050 * 4 - 2 * 40000, limits[2]);
            assertEquals(0, limits[3]);
            pcm.fillNativeBuffer();
            assertFalse(pcm.nativeBuffer.hasRemaining());
        }
    }

    static Stream<Arguments> seeks() {
        return Stream.of(
                Arguments.of("wav-s16-stereo-44100.wav", 250_000L, 11025),  // PCM packets are single frames
                Arguments.of("flac-s16-stereo-44100.flac", 250_000L, 8192),  // frame 11025 is in the third block
                Arguments.of("m4a-alac-stereo-44100.m4a", 100_000L, 4096),   // frame 4410 is in the second packet
                Arguments.of("flac-s16-stereo-44100.flac", 0L, 0));
    }

    @ParameterizedTest(name = "{0} to {1} us")
    @MethodSource("seeks")
    void afterASeekAndSourceMovedTheOutputStartsAtTheTargetPacket(String name, long microseconds, int firstFrame)
            throws Exception {
        byte[] whole = decodeFile(new Fixture(name, 16, false, true), Pcm.target(16, 2, false));
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(name));
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), file, 4000)) {
            assertEquals(4000, pcm.read(new byte[4000]));
            file.seek(microseconds);
            pcm.sourceMoved();
            byte[] rest = Pcm.readAll(pcm, 3000);
            assertArrayEquals(Arrays.copyOfRange(whole, firstFrame * 4, whole.length), rest);
        }
    }

    @Test
    void targetsThatAreNotSignedPcmOrHaveNoSizeAreRefused() throws Exception {
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(FIXTURES[0].name()))) {
            IllegalArgumentException frame = assertThrows(IllegalArgumentException.class,
                    () -> new CACodecInputStream(new CAAudioFormat(CAAudioFormat.LINEAR_PCM, 44100f, 16, 2, 0, 44100f,
                            false), file));
            assertEquals("frameSize must be positive ()", frame.getMessage());
            IllegalArgumentException bits = assertThrows(IllegalArgumentException.class,
                    () -> new CACodecInputStream(new CAAudioFormat(CAAudioFormat.LINEAR_PCM, 44100f, 0, 2, 4, 44100f,
                            false), file));
            assertEquals("sampleSizeInBits must be positive ()", bits.getMessage());
            UnsupportedAudioFileException aac = assertThrows(UnsupportedAudioFileException.class,
                    () -> new CACodecInputStream(new CAAudioFormat(Fixtures.code("aac "), 44100f, 16, 2, 4, 44100f,
                            false), file));
            assertEquals("Failed to create native codec (fmt?)", aac.getMessage());
            UnsupportedAudioFileException negative = assertThrows(UnsupportedAudioFileException.class,
                    () -> new CACodecInputStream(Pcm.target(16, -1, false), file));
            assertEquals("Failed to create native codec (fmt?)", negative.getMessage());
        }
    }

    @Test
    void aSourceThatEndsWithoutAFormatEndsOpen() throws Exception {
        // Nothing at all, and a header cut before the format: the wait ends with our own status.
        byte[] headerOnly = Arrays.copyOf(Fixtures.bytes(FIXTURES[0].name()), 16);
        for (byte[] bytes : new byte[][] {new byte[0], headerOnly}) {
            try (CAStreamInputStream parser = new CAStreamInputStream(new ByteArrayInputStream(bytes), 0)) {
                UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                        () -> new CACodecInputStream(Pcm.target(16, 2, false), parser));
                assertEquals("Failed to create native codec (more)", e.getMessage());
            }
        }
        // Bytes that are no audio: the parser refuses them or the wait ends; either way open fails.
        byte[] text = "not audio at all, just some text".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        try (CAStreamInputStream parser = new CAStreamInputStream(new ByteArrayInputStream(text), 0)) {
            assertThrows(UnsupportedAudioFileException.class,
                    () -> new CACodecInputStream(Pcm.target(16, 2, false), parser));
        }
    }

    @Test
    void aRefillThatThrowsEndsTheFillWithItsOwnException() throws Exception {
        byte[] file = Fixtures.bytes(FIXTURES[0].name());
        InputStream failing = new FilterInputStream(new ByteArrayInputStream(file)) {
            int given;

            @Override
            public int read(byte[] b, int off, int len) throws IOException {
                if (given > 20000) {
                    throw new IOException("the disk went away");
                }
                int n = super.read(b, off, Math.min(len, 4096));
                given += Math.max(n, 0);
                return n;
            }
        };
        try (CAStreamInputStream parser = new CAStreamInputStream(failing, 0, 4096, 1 << 16);
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), parser)) {
            IOException e = assertThrows(IOException.class, () -> Pcm.readAll(pcm, 4096));
            assertEquals("the disk went away", e.getMessage());
        }
    }

    @Test
    void missingOrHeapBuffersAreReportedAndHandleZeroIsIgnored() throws Exception {
        try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(FIXTURES[0].name()));
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), file)) {
            ByteBuffer own = pcm.nativeBuffer;
            pcm.nativeBuffer = null;
            IOException none = assertThrows(IOException.class, pcm::fillNativeBuffer);
            assertEquals("Failed to get native buffer for this codec ()", none.getMessage());
            pcm.nativeBuffer = ByteBuffer.allocate(4096);
            IOException heap = assertThrows(IOException.class, pcm::fillNativeBuffer);
            assertEquals("Failed to obtain native buffer address for this codec ()", heap.getMessage());
            pcm.nativeBuffer = ByteBuffer.allocateDirect(3);
            IOException small = assertThrows(IOException.class, pcm::fillNativeBuffer);
            assertTrue(small.getMessage().startsWith("Native buffer of this codec is too small"));
            pcm.nativeBuffer = own;
            pcm.fillNativeBuffer();
            assertTrue(pcm.nativeBuffer.hasRemaining());
            pcm.reset(0);
            pcm.close(0);
        }
    }

    /** Resident memory of this process in KiB. */
    static long residentKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS");
    }

    @Test
    void openFillCloseCyclesKeepNothing() throws Exception {
        Fixture f = FIXTURES[0];
        Runnable cycles = () -> {
            try {
                for (int i = 0; i < 500; i++) {
                    try (CAURLInputStream file = new CAURLInputStream(Fixtures.url(f.name()));
                            CACodecInputStream pcm = new CACodecInputStream(Pcm.target(48000f, 16, 1, false), file)) {
                        pcm.fillNativeBuffer();
                    }
                }
            } catch (Exception e) {
                throw new AssertionError(e);
            }
        };
        cycles.run();
        System.gc();
        long before = residentKiB();
        cycles.run();
        System.gc();
        long grown = residentKiB() - before;
        // A converter, its decoder and resampler take well over 32 KiB each: a
        // leak per cycle would grow by far more than this bound over 500 cycles.
        assertTrue(grown < 8 * 1024, "resident memory grew by " + grown + " KiB");
    }
}

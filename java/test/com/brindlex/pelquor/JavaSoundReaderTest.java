package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedInputStream;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileNotFoundException;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.UnsupportedAudioFileException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The layer's audio file reader as any Java program meets it: through AudioSystem. */
class JavaSoundReaderTest {
    private final CAAudioFileReader reader = new CAAudioFileReader();

    /**
     * A fixture as AudioSystem reports it. {@code ours}: read by this layer (PCM
     * WAV and AIFF stay with the runtime's reader); {@code frames}: the frame
     * length, -1 when not known; {@code streamable}: readable from its start.
     */
    record Container(String file, String type, String encoding, boolean ours, int frames, boolean streamable) {
        @Override
        public String toString() {
            return file;
        }
    }

    static Stream<Container> containers() {
        return Stream.of(
                new Container("wav-s16-stereo-44100.wav", "WAVE", "PCM_SIGNED", false, 22050, true),
                new Container("aiff-s16-stereo-44100.aiff", "AIFF", "PCM_SIGNED", false, 22050, true),
                new Container("aifc-sowt-stereo-22050.aifc", "AIFF-C", "lpcm", true, 5513, true),
                new Container("caf-s24be-mono-16000.caf", "CAF", "lpcm", true, 4000, true),
                new Container("caf-aac-stereo-44100.caf", "CAF", "aac ", true, 45 * 1024, true),
                new Container("mp3-cbr128-stereo-44100-info.mp3", "MP3", ".mp3", true, 44100, true),
                new Container("mp3-id3v2-id3v1-stereo-44100.mp3", "MP3", ".mp3", true, 44100, true),
                new Container("mp2-stereo-48000.mp2", "MP2", ".mp2", true, 42 * 1152, true),
                new Container("adts-aac-stereo-44100.aac", "AAC", "aac ", true, 45 * 1024, true),
                new Container("m4a-aac-stereo-44100-moovlast.m4a", "M4A", "aac ", true, 44100, true),
                new Container("m4a-aac-mono-16000-moovfirst.m4a", "M4A", "aac ", true, 16000, true),
                new Container("m4a-alac-stereo-44100.m4a", "M4A", "alac", true, 22050, true),
                new Container("flac-s16-stereo-44100.flac", "FLAC", "flac", true, 44100, true));
    }

    static File file(String name) {
        return Fixtures.audio(name).toFile();
    }

    static InputStream markable(String name) {
        return new BufferedInputStream(new ByteArrayInputStream(Fixtures.bytes(name)));
    }

    /** What two equal answers share: AudioFileFormat has no equals of its own. */
    static String describe(AudioFileFormat f) {
        return f.getType() + " | " + f.getFormat() + " | " + f.getFrameLength() + " | " + f.properties();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("containers")
    void everyContainerIsIdentifiedFromAFileAURLAndAStream(Container c) throws Exception {
        AudioFileFormat fromFile = AudioSystem.getAudioFileFormat(file(c.file()));
        AudioFileFormat fromURL = AudioSystem.getAudioFileFormat(file(c.file()).toURI().toURL());
        assertAll(c.file(),
                () -> assertEquals(c.type(), fromFile.getType().toString(), "type"),
                () -> assertEquals(c.encoding(), fromFile.getFormat().getEncoding().toString(), "encoding"),
                () -> assertEquals(c.frames(), fromFile.getFrameLength(), "frame length"),
                () -> assertEquals(c.ours(), fromFile instanceof CAAudioFileFormat, "read by this layer"),
                () -> assertEquals(describe(fromFile), describe(AudioSystem.getAudioFileFormat(file(c.file()))),
                        "asked twice"),
                () -> assertEquals(describe(fromFile), describe(fromURL), "URL"));
        if (c.ours()) {
            CAAudioFileFormat probed = (CAAudioFileFormat) fromFile;
            // Exact where the container declares the length, else the probe's milliseconds.
            long duration = probed.validFrames() >= 0
                    ? Math.round(probed.validFrames() * 1_000_000.0 / probed.getFormat().getSampleRate())
                    : probed.getDurationMillis() * 1000;
            assertEquals(duration, fromFile.getProperty("duration"));
            assertEquals(probed.isVariableBitRate(), fromFile.getProperty("vbr"));
            assertEquals(probed.getBitRate() < 0 ? null : probed.getBitRate(), fromFile.getProperty("bitrate"));
        }
        if (c.streamable()) {
            InputStream in = markable(c.file());
            AudioFileFormat fromStream = AudioSystem.getAudioFileFormat(in);
            assertEquals(c.type(), fromStream.getType().toString());
            assertEquals(fromFile.getFormat().getEncoding(), fromStream.getFormat().getEncoding());
            assertEquals(fromFile.getFormat().getSampleRate(), fromStream.getFormat().getSampleRate());
            assertEquals(fromFile.getFormat().getChannels(), fromStream.getFormat().getChannels());
            assertEquals(describe(fromStream), describe(AudioSystem.getAudioFileFormat(in)), "asked twice");
            assertEquals(Fixtures.bytes(c.file()).length, in.available(), "the stream is back at its start");
        }
    }

    /** Encoded audio has no sample or frame size: AudioFormat's contract says NOT_SPECIFIED, not 0. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("containers")
    void encodedFormatsLeaveTheSizesTheyDoNotHaveUnspecified(Container c) throws Exception {
        if (!c.ours() || c.encoding().equals("lpcm")) {
            return;
        }
        List<AudioFormat> formats = new ArrayList<>();
        formats.add(AudioSystem.getAudioFileFormat(file(c.file())).getFormat());
        formats.add(AudioSystem.getAudioFileFormat(file(c.file()).toURI().toURL()).getFormat());
        try (AudioInputStream in = AudioSystem.getAudioInputStream(file(c.file()))) {
            formats.add(in.getFormat());
            assertEquals(AudioSystem.NOT_SPECIFIED, in.getFrameLength(), "bytes of packets, not frames");
        }
        if (c.streamable()) {
            formats.add(AudioSystem.getAudioFileFormat(markable(c.file())).getFormat());
        }
        for (AudioFormat f : formats) {
            assertEquals(AudioSystem.NOT_SPECIFIED, f.getSampleSizeInBits(), f.toString());
            assertEquals(AudioSystem.NOT_SPECIFIED, f.getFrameSize(), f.toString());
            assertTrue(f.getFrameRate() > 0 || f.getFrameRate() == AudioSystem.NOT_SPECIFIED, "packets a second: " + f);
        }
        // The native probe keeps its own values.
        assertEquals(0, reader.getAudioFileFormat(Fixtures.url(c.file())).getFormat().getFrameSize());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("containers")
    void audioInputStreamsGiveThePacketsInTheReportedFormat(Container c) throws Exception {
        AudioFileFormat format = AudioSystem.getAudioFileFormat(file(c.file()));
        try (AudioInputStream in = AudioSystem.getAudioInputStream(file(c.file()))) {
            assertEquals(format.getFormat().toString(), in.getFormat().toString());
            assertEquals(c.ours(), in instanceof CAAudioInputStream);
            byte[] bytes = in.readAllBytes();
            if (!c.ours() || c.encoding().equals("lpcm")) {
                assertEquals(0, bytes.length % format.getFormat().getFrameSize(), "whole frames");
            }
            if (c.ours()) {
                // The file packet stream read directly gives the same packets.
                try (CAURLInputStream packets = new CAURLInputStream(Fixtures.url(c.file()))) {
                    assertArrayEquals(packets.readAllBytes(), bytes);
                }
            }
        }
        if (c.streamable() && c.ours()) {
            try (AudioInputStream in = AudioSystem.getAudioInputStream(markable(c.file()))) {
                assertInstanceOf(CAAudioInputStream.class, in);
                assertEquals(format.getFormat().getEncoding(), in.getFormat().getEncoding());
                assertTrue(in.readAllBytes().length > 0);
            }
        }
    }

    @Test
    void aURLThatIsNoFileIsReadThroughItsStream(@TempDir Path dir) throws Exception {
        String name = "flac-s16-stereo-44100.flac";
        Path zip = dir.resolve("media.zip");
        try (java.util.zip.ZipOutputStream out = new java.util.zip.ZipOutputStream(Files.newOutputStream(zip))) {
            out.putNextEntry(new java.util.zip.ZipEntry(name));
            out.write(Fixtures.bytes(name));
        }
        URL url = new URL("jar:" + zip.toUri() + "!/" + name);
        assertEquals("FLAC", AudioSystem.getAudioFileFormat(url).getType().toString());
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(AudioFormat.Encoding.PCM_SIGNED,
                AudioSystem.getAudioInputStream(url))) {
            assertEquals(44100 * 4, pcm.readAllBytes().length);
        }
        URL notAudio = new URL("jar:" + zip.toUri() + "!/" + name + ".missing");
        assertThrows(FileNotFoundException.class, () -> reader.getAudioFileFormat(notAudio));
    }

    @Test
    void pcmThatTheRuntimeReadsKeepsItsStandardFormatAndBytes() throws Exception {
        String name = "wav-s16-stereo-44100.wav";
        try (AudioInputStream in = AudioSystem.getAudioInputStream(file(name))) {
            assertEquals(AudioFormat.Encoding.PCM_SIGNED, in.getFormat().getEncoding());
            assertEquals(22050, in.getFrameLength());
            assertArrayEquals(AudioBytes.wavData(Fixtures.bytes(name)), in.readAllBytes());
        }
        // This reader alone leaves it to the runtime's reader, whichever is asked first.
        assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioFileFormat(file(name)));
        assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioInputStream(markable(name)));
    }

    @Test
    void theRuntimesOwnAuReaderKeepsWorking(@TempDir Path dir) throws Exception {
        byte[] pcm = new byte[8000 * 2];
        new Random(1).nextBytes(pcm);
        AudioFormat format = new AudioFormat(8000, 16, 1, true, true);
        File au = dir.resolve("noise.au").toFile();
        AudioSystem.write(new AudioInputStream(new ByteArrayInputStream(pcm), format, 8000), AudioFileFormat.Type.AU,
                au);
        assertEquals(AudioFileFormat.Type.AU, AudioSystem.getAudioFileFormat(au).getType());
        try (AudioInputStream in = AudioSystem.getAudioInputStream(au)) {
            assertArrayEquals(pcm, in.readAllBytes());
        }
    }

    @Test
    void closingTheAudioInputStreamReleasesTheNativeStream() throws Exception {
        for (AudioInputStream in : new AudioInputStream[] {
                AudioSystem.getAudioInputStream(file("flac-s16-stereo-44100.flac")),
                AudioSystem.getAudioInputStream(markable("flac-s16-stereo-44100.flac"))}) {
            CANativePeerInputStream packets = ((CAAudioInputStream) in).packets();
            packets.handle();
            in.close();
            IOException e = assertThrows(IOException.class, packets::handle);
            assertEquals("Stream is closed", e.getMessage());
        }
    }

    @Test
    void nullArgumentsRaiseNullPointerException() {
        Executable[] calls = {
            () -> reader.getAudioFileFormat((File) null),
            () -> reader.getAudioFileFormat((URL) null),
            () -> reader.getAudioFileFormat((InputStream) null),
            () -> reader.getAudioInputStream((File) null),
            () -> reader.getAudioInputStream((URL) null),
            () -> reader.getAudioInputStream((InputStream) null),
        };
        for (Executable call : calls) {
            assertThrows(NullPointerException.class, call);
        }
    }

    @Test
    void aMissingFileRaisesFileNotFound() {
        File missing = file("no-such-file.mp3");
        assertThrows(FileNotFoundException.class, () -> reader.getAudioFileFormat(missing));
        assertThrows(FileNotFoundException.class, () -> reader.getAudioInputStream(missing));
    }

    /** An ID3v2 tag of {@code size} bytes (padding) in front of a file. */
    static byte[] behindATag(int size, byte[] file) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes(new byte[] {'I', 'D', '3', 4, 0, 0, (byte) ((size >> 21) & 0x7F), (byte) ((size >> 14) & 0x7F),
                (byte) ((size >> 7) & 0x7F), (byte) (size & 0x7F)});
        out.writeBytes(new byte[size]);
        out.writeBytes(file);
        return out.toByteArray();
    }

    static Stream<Arguments> notOurs() {
        byte[] wav = Fixtures.bytes("wav-s16-stereo-44100.wav");
        byte[] flac = Fixtures.bytes("flac-s16-stereo-44100.flac");
        byte[] m4a = Fixtures.bytes("m4a-aac-mono-16000-moovfirst.m4a");
        byte[] noise = new byte[300_000];
        new Random(15).nextBytes(noise);
        return Stream.of(
                Arguments.of("empty", new byte[0]),
                Arguments.of("one byte", new byte[] {'R'}),
                Arguments.of("RIFF alone", "RIFF".getBytes(StandardCharsets.US_ASCII)),
                Arguments.of("WAV header cut in its fmt chunk", Arrays.copyOf(wav, 24)),
                Arguments.of("FLAC magic and half a STREAMINFO", Arrays.copyOf(flac, 20)),
                Arguments.of("CAF file header alone", new byte[] {'c', 'a', 'f', 'f', 0, 1, 0, 0}),
                Arguments.of("M4A cut in its index", Arrays.copyOf(m4a, 600)),
                Arguments.of("two MPEG sync bytes", new byte[] {(byte) 0xFF, (byte) 0xFB}),
                Arguments.of("an ID3 tag and nothing after it", behindATag(4000, new byte[0])),
                Arguments.of("text", "Not audio at all, just words. ".repeat(400).getBytes(StandardCharsets.UTF_8)),
                Arguments.of("seeded noise", noise));
    }

    /** Counts what is done to the caller's stream. */
    static final class Watched extends FilterInputStream {
        boolean closed;
        final boolean markable;
        long bytesRead;

        Watched(InputStream in, boolean markable) {
            super(in);
            this.markable = markable;
        }

        @Override
        public int read() throws IOException {
            int b = super.read();
            bytesRead += b >= 0 ? 1 : 0;
            return b;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n = super.read(b, off, len);
            bytesRead += Math.max(n, 0);
            return n;
        }

        @Override
        public boolean markSupported() {
            return markable && super.markSupported();
        }

        @Override
        public void close() throws IOException {
            closed = true;
            super.close();
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("notOurs")
    void whatIsNotOursIsUnsupportedAndTheStreamIsLeftWhereItWasAndOpen(String what, byte[] bytes,
            @TempDir Path dir) throws Exception {
        byte[] prefix = "prefix".getBytes(StandardCharsets.US_ASCII);
        byte[] all = new byte[prefix.length + bytes.length];
        System.arraycopy(prefix, 0, all, 0, prefix.length);
        System.arraycopy(bytes, 0, all, prefix.length, bytes.length);
        Watched in = new Watched(new BufferedInputStream(new ByteArrayInputStream(all)), true);
        assertArrayEquals(prefix, in.readNBytes(prefix.length), "the caller's own read");
        for (int i = 0; i < 2; i++) {
            assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioFileFormat(in), what);
            assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioInputStream(in), what);
        }
        assertFalse(in.closed, "the caller's stream stays open");
        assertArrayEquals(bytes, in.readAllBytes(), "the stream is where it was");

        Path file = dir.resolve("input");
        Files.write(file, bytes);
        assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioFileFormat(file.toFile()), what);
        assertThrows(UnsupportedAudioFileException.class, () -> reader.getAudioInputStream(file.toUri().toURL()),
                what);
        assertThrows(UnsupportedAudioFileException.class, () -> AudioSystem.getAudioFileFormat(
                new BufferedInputStream(new ByteArrayInputStream(bytes))), what);
    }

    @Test
    void aStreamWithoutMarkSupportIsRefusedBeforeAByteIsRead() {
        Watched in = new Watched(new ByteArrayInputStream(Fixtures.bytes("mp3-cbr128-stereo-44100-info.mp3")), false);
        IOException e = assertThrows(IOException.class, () -> reader.getAudioInputStream(in));
        assertTrue(e.getMessage().contains("mark"), e.getMessage());
        assertEquals(0, in.bytesRead);
        assertFalse(in.closed);
    }

    @Test
    void aStreamWhoseAudioStartsBeyondTheReadAheadIsUnsupportedAndLeftWhereItWas(@TempDir Path dir) throws Exception {
        byte[] tagged = behindATag(StreamHead.ID3_LIMIT, Fixtures.bytes("mp3-cbr128-stereo-44100-info.mp3"));
        InputStream in = new BufferedInputStream(new ByteArrayInputStream(tagged));
        UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                () -> reader.getAudioInputStream(in));
        assertTrue(e.getMessage().contains("ID3v2 tag of " + (StreamHead.ID3_LIMIT + 10) + " bytes"), e.getMessage());
        assertEquals(tagged.length, in.available());
        Path file = dir.resolve("tagged.mp3");
        Files.write(file, tagged);
        assertEquals("MP3", reader.getAudioFileFormat(file.toFile()).getType().toString(), "a file has no such limit");
    }

    /** Cover art of 1 MiB and more was refused before; up to the stated bound a tag is read past. */
    @ParameterizedTest(name = "{0} bytes")
    @org.junit.jupiter.params.provider.ValueSource(ints = {300_000, 3 << 20, StreamHead.ID3_LIMIT - 10})
    void aLongTagBeforeTheAudioIsReadWithinTheReadAhead(int tagBytes) throws Exception {
        byte[] mp3 = Fixtures.bytes("mp3-cbr128-stereo-44100-info.mp3");
        byte[] tagged = behindATag(tagBytes, mp3);
        InputStream in = new BufferedInputStream(new ByteArrayInputStream(tagged));
        AudioFileFormat format = reader.getAudioFileFormat(in);
        assertEquals("MP3", format.getType().toString());
        assertEquals(tagged.length, in.available(), "back at the start");
        try (AudioInputStream packets = reader.getAudioInputStream(in);
                CAURLInputStream direct = new CAURLInputStream(Fixtures.url("mp3-cbr128-stereo-44100-info.mp3"))) {
            assertArrayEquals(direct.readAllBytes(), packets.readAllBytes());
        }
    }

    /** Layouts a stream cannot be parsed in: the index behind the audio (M4A as FFmpeg writes it, CAF of ALAC). */
    static Stream<String> indexBehindTheAudio() {
        return Stream.of("m4a-aac-stereo-44100-moovlast.m4a", "caf-alac-mono-44100.caf");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("indexBehindTheAudio")
    void aWholeStreamWithinTheReadAheadIsReadWhateverItsLayout(String name) throws Exception {
        AudioFileFormat fromFile = AudioSystem.getAudioFileFormat(file(name));
        assertEquals(describe(fromFile), describe(AudioSystem.getAudioFileFormat(markable(name))));
        byte[] decoded;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(AudioFormat.Encoding.PCM_SIGNED,
                AudioSystem.getAudioInputStream(file(name)))) {
            decoded = pcm.readAllBytes();
        }
        Watched in = new Watched(new BufferedInputStream(new ByteArrayInputStream(Fixtures.bytes(name))), true);
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(AudioFormat.Encoding.PCM_SIGNED,
                AudioSystem.getAudioInputStream(in))) {
            assertArrayEquals(decoded, pcm.readAllBytes());
            assertEquals(0, in.available(), "the caller's stream is read");
            assertFalse(in.closed);
        }
        assertTrue(in.closed, "closing the audio stream closes the caller's, as the runtime's readers do");
    }

    @Test
    void anIndexBehindTheAudioBeyondTheReadAheadIsRefusedWithTheReason(@TempDir Path dir) throws Exception {
        // A free box after the index makes the file longer than the read-ahead; as a file it reads as before.
        byte[] m4a = Fixtures.bytes("m4a-aac-stereo-44100-moovlast.m4a");
        int free = StreamHead.READ_AHEAD_LIMIT;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes(m4a);
        out.writeBytes(new byte[] {(byte) (free >>> 24), (byte) (free >>> 16), (byte) (free >>> 8), (byte) free,
            'f', 'r', 'e', 'e'});
        out.writeBytes(new byte[free - 8]);
        byte[] padded = out.toByteArray();
        InputStream in = new BufferedInputStream(new ByteArrayInputStream(padded));
        // AudioSystem replaces every reader's message with its own "Stream of unsupported format".
        assertThrows(UnsupportedAudioFileException.class, () -> AudioSystem.getAudioInputStream(in));
        UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                () -> reader.getAudioInputStream(in));
        assertTrue(e.getMessage().contains("index follows its audio"), e.getMessage());
        assertEquals(padded.length, in.available(), "left where it was");
        Path file = dir.resolve("padded.m4a");
        Files.write(file, padded);
        assertEquals(44100, AudioSystem.getAudioFileFormat(file.toFile()).getFrameLength());
    }
}

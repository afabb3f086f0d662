package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.FileNotFoundException;
import java.util.Arrays;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.UnsupportedAudioFileException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class CAAudioFileReaderTest {
    private final CAAudioFileReader reader = new CAAudioFileReader();

    /** What a probe of the whole file gives. */
    record Expected(String file, String format, float sampleRate, int sampleSize, int channels, int frameSize,
            float frameRate, boolean bigEndian, long durationMillis, int bitRate, boolean variableBitRate) {}

    static Stream<Expected> files() {
        return Stream.of(
                new Expected("wav-s16-stereo-44100.wav", "lpcm", 44100, 16, 2, 4, 44100, false, 500, 1411200, false),
                new Expected("wav-u8-mono-8000.wav", "lpcm", 8000, 8, 1, 1, 8000, false, 500, 64000, false),
                new Expected("wav-f32-stereo-44100.wav", "lpcm", 44100, 32, 2, 8, 44100, false, 250, 2822400, false),
                new Expected("wav-ulaw-mono-8000.wav", "ulaw", 8000, 8, 1, 1, 8000, false, 500, 64000, false),
                new Expected("aiff-s16-stereo-44100.aiff", "lpcm", 44100, 16, 2, 4, 44100, true, 500, 1411200, false),
                new Expected("aifc-sowt-stereo-22050.aifc", "lpcm", 22050, 16, 2, 4, 22050, false, 250, 705600, false),
                new Expected("caf-s24be-mono-16000.caf", "lpcm", 16000, 24, 1, 3, 16000, true, 250, 384000, false),
                new Expected("mp3-cbr128-stereo-44100-info.mp3", ".mp3", 44100, 0, 2, 0, 44100f / 1152, false,
                        40L * 1152 * 1000 / 44100, -1, true),
                new Expected("mp3-mpeg2-mono-22050.mp3", ".mp3", 22050, 0, 1, 0, 22050f / 576, false,
                        41L * 576 * 1000 / 22050, -1, true),
                new Expected("adts-aac-stereo-44100.aac", "aac ", 44100, 0, 2, 0, 44100f / 1024, false,
                        45L * 1024 * 1000 / 44100, -1, true),
                new Expected("m4a-aac-stereo-44100-moovlast.m4a", "aac ", 44100, 0, 2, 0, 44100f / 1024, false,
                        45L * 1024 * 1000 / 44100, -1, true),
                new Expected("m4a-alac-stereo-44100.m4a", "alac", 44100, 0, 2, 0, 44100f / 4096, false,
                        6L * 4096 * 1000 / 44100, -1, true),
                // Packets times frames per packet: the short last block counts as a whole one.
                new Expected("flac-s16-stereo-44100.flac", "flac", 44100, 0, 2, 0, 44100f / 4096, false,
                        11L * 4096 * 1000 / 44100, -1, true));
    }

    static void assertFormat(Expected e, CAAudioFileFormat f, boolean durationKnown) {
        AudioFormat format = f.getFormat();
        assertAll(e.file(),
                () -> assertEquals(e.format(), CAAudioFormat.fourCharCodeText(f.getDataFormat()), "format ID"),
                () -> assertEquals(e.sampleRate(), format.getSampleRate(), "sample rate"),
                () -> assertEquals(e.sampleSize(), format.getSampleSizeInBits(), "sample size"),
                () -> assertEquals(e.channels(), format.getChannels(), "channels"),
                () -> assertEquals(e.frameSize(), format.getFrameSize(), "frame size"),
                () -> assertEquals(e.bigEndian(), format.isBigEndian(), "big-endian"),
                () -> {
                    if (durationKnown) {
                        assertEquals(e.frameRate(), format.getFrameRate(), 1e-3f, "frame rate");
                        assertEquals(e.durationMillis(), f.getDurationMillis(), "duration");
                    }
                });
    }

    /** A stream must have its header first: M4A with the index in front instead of behind. */
    static Stream<Expected> filesForStreams() {
        return Stream.concat(files().filter(e -> !e.file().endsWith("moovlast.m4a")), Stream.of(
                new Expected("m4a-aac-mono-16000-moovfirst.m4a", "aac ", 16000, 0, 1, 0, 16000f / 1024, false,
                        17L * 1024 * 1000 / 16000, -1, true)));
    }

    @Test
    void anM4AWithItsIndexBehindTheAudioCannotBeProbedFromItsStart() {
        byte[] head = Arrays.copyOf(Fixtures.bytes("m4a-aac-stereo-44100-moovlast.m4a"), 4096);
        UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                () -> CAAudioFileReader.intGetAudioFormat(head, head.length, 0));
        assertEquals("Failed to parse bytes (optm)", e.getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void probesFiles(Expected e) throws Exception {
        String url = Fixtures.url(e.file());
        CAAudioFileFormat f = reader.getAudioFileFormat(url);
        assertFormat(e, f, true);
        assertEquals(e.bitRate(), f.getBitRate(), "bit rate");
        assertEquals(e.variableBitRate(), f.isVariableBitRate(), "variable bit rate");
        assertTrue(url == f.getURL(), "the same string object comes back");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("filesForStreams")
    void probesTheFirstBytesOfStreams(Expected e) throws Exception {
        byte[] all = Fixtures.bytes(e.file());
        byte[] head = Arrays.copyOf(all, Math.min(all.length, 4096));
        CAAudioFileFormat f = CAAudioFileReader.intGetAudioFormat(head, head.length, 0);
        assertFormat(e, f, false);
        assertNull(f.getURL());
        assertEquals(-1, f.getBitRate());
        assertEquals(false, f.isVariableBitRate());
        if (f.getDurationMillis() == -1) {
            assertEquals(-1.0f, f.getFormat().getFrameRate());
        }
    }

    @Test
    void aPartialStreamOfUnknownLengthHasNoDurationOrRate() throws Exception {
        byte[] all = Fixtures.bytes("mp3-cbr96-stereo-32000-noxing.mp3");
        CAAudioFileFormat f = CAAudioFileReader.intGetAudioFormat(all, 2000, 0);
        assertEquals(-1, f.getDurationMillis());
        assertEquals(-1.0f, f.getFormat().getFrameRate());
        assertEquals(-1, f.getBitRate());
        assertEquals(false, f.isVariableBitRate());
    }

    @Test
    void streamProbeThroughTheJavaReaderRewindsTheStream() throws Exception {
        byte[] all = Fixtures.bytes("wav-s16-stereo-44100.wav");
        ByteArrayInputStream in = new ByteArrayInputStream(all);
        CAAudioFileFormat f = reader.getAudioFileFormat(in, 0);
        assertEquals("lpcm", CAAudioFormat.fourCharCodeText(f.getDataFormat()));
        assertEquals(all.length, in.available());
    }

    @Test
    void aMissingFileRaisesFileNotFoundWithTheURL() {
        String url = Fixtures.url("no-such-file.wav");
        FileNotFoundException e = assertThrows(FileNotFoundException.class, () -> reader.getAudioFileFormat(url));
        assertEquals(url, e.getMessage());
    }

    @Test
    void aStringThatIsNoURLIsMalformed() {
        for (String notURL : new String[] {"/tmp/a.wav", "", "file:///a b.wav"}) {
            UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                    () -> reader.getAudioFileFormat(notURL), notURL);
            assertTrue(e.getMessage().startsWith("Malformed URL. Failed to create CFURL. ("), e.getMessage());
        }
        assertThrows(UnsupportedAudioFileException.class, () -> CAAudioFileReader.intGetAudioFormat((String) null));
    }

    @Test
    void aFileNoContainerKnowsIsUnsupported() throws Exception {
        java.nio.file.Path text = java.nio.file.Files.createTempFile("not-audio", ".txt");
        try {
            java.nio.file.Files.writeString(text, "This is not audio at all, just some words. ".repeat(100));
            UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                    () -> reader.getAudioFileFormat(text.toUri().toString()));
            assertTrue(e.getMessage().startsWith("Failed to open audio file ("), e.getMessage());
        } finally {
            java.nio.file.Files.delete(text);
        }
    }

    @Test
    void tooFewBytesForTheHeaderHaveNoFormat() {
        byte[] all = Fixtures.bytes("wav-s16-stereo-44100.wav");
        UnsupportedAudioFileException e = assertThrows(UnsupportedAudioFileException.class,
                () -> CAAudioFileReader.intGetAudioFormat(all, 10, 0));
        assertTrue(e.getMessage().startsWith("Failed to get data format from stream (")
                || e.getMessage().startsWith("Failed to parse bytes ("), e.getMessage());
    }

    @Test
    void countsOutsideTheArrayParseNothing() {
        byte[] all = Fixtures.bytes("wav-s16-stereo-44100.wav");
        for (int count : new int[] {-1, Integer.MIN_VALUE, all.length + 1, Integer.MAX_VALUE}) {
            assertThrows(ArrayIndexOutOfBoundsException.class, () -> CAAudioFileReader.intGetAudioFormat(all, count, 0),
                    "count " + count);
        }
        assertThrows(NullPointerException.class, () -> CAAudioFileReader.intGetAudioFormat(null, 0, 0));
    }
}

package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** "vbr" and "bitrate" say what the file says, however it was opened, and agree with ffprobe. */
class JavaSoundBitRateTest {
    /** ffprobe's bit rate of the first audio stream, or -1 when it gives none. */
    static long ffprobeBitRate(String name) throws IOException, InterruptedException {
        String value = Ffprobe.firstAudioStream(name, "bit_rate").getOrDefault("bit_rate", "N/A");
        return value.matches("[0-9]+") ? Long.parseLong(value) : -1;
    }

    /** {@code vbr}: the file's own answer; {@code streamable}: readable from its first bytes. */
    static Stream<Arguments> files() {
        return Stream.of(
                Arguments.of("mp3-cbr128-stereo-44100-info.mp3", false, true),
                Arguments.of("mp3-cbr96-stereo-32000-noxing.mp3", false, true),
                Arguments.of("mp3-id3v2-id3v1-stereo-44100.mp3", false, true),
                Arguments.of("mp3-mpeg2-mono-22050.mp3", false, true),
                Arguments.of("mp3-mpeg25-mono-8000.mp3", false, true),
                Arguments.of("mp3-vbr-stereo-44100-xing.mp3", true, true),
                Arguments.of("mp3-vbr-stereo-48000-noxing.mp3", true, true),
                Arguments.of("mp2-stereo-48000.mp2", false, true),
                Arguments.of("mp2-mpeg2-mono-22050.mp2", false, true),
                Arguments.of("adts-aac-stereo-44100.aac", true, true),
                Arguments.of("m4a-aac-mono-16000-moovfirst.m4a", true, true),
                Arguments.of("flac-s16-stereo-44100.flac", true, true),
                Arguments.of("caf-s16le-stereo-44100.caf", false, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void theSameFromAFileAURLAndAStream(String name, boolean vbr, boolean streamable) throws Exception {
        AudioFileFormat fromFile = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name));
        AudioFileFormat fromURL = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name).toURI().toURL());
        assertEquals(vbr, fromFile.getProperty("vbr"), "from a file");
        assertEquals(vbr, fromURL.getProperty("vbr"), "from a URL");
        Object bitRate = fromFile.getProperty("bitrate");
        assertNotNull(bitRate, "a file's bit rate is known");
        assertEquals(bitRate, fromURL.getProperty("bitrate"), "from a URL");
        if (streamable) {
            AudioFileFormat fromStream = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.markable(name));
            assertEquals(vbr, fromStream.getProperty("vbr"), "from a stream");
            Object streamed = fromStream.getProperty("bitrate");
            // A stream's first bytes give a varying rate's average only where a header declares it.
            if (!vbr || streamed != null) {
                assertEquals(bitRate, streamed, "from a stream");
            }
        }
    }

    /**
     * Constant rates exactly; averages within 3 %: the bytes are the same, but
     * ffprobe divides AAC's by a duration without the encoder's priming and
     * this reader by every packet's frames.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void agreesWithFfprobe(String name, boolean vbr, boolean streamable) throws Exception {
        long expected = ffprobeBitRate(name);
        if (expected < 0) {
            return; // ffprobe gives no stream bit rate (FLAC)
        }
        int bitRate = (Integer) AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name)).getProperty("bitrate");
        if (vbr) {
            assertEquals(expected, bitRate, expected * 0.03);
        } else {
            assertEquals(expected, bitRate);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void theProbeOfTheNativeLayerKeepsItsOwnValues(String name, boolean vbr, boolean streamable) throws Exception {
        CAAudioFileFormat probed = new CAAudioFileReader().getAudioFileFormat(Fixtures.url(name));
        boolean constantPackets = name.endsWith(".caf");
        assertEquals(!constantPackets, probed.isVariableBitRate());
        assertTrue(constantPackets == (probed.getBitRate() > 0));
    }
}

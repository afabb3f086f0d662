package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Decoded streams drop the encoder's delay and padding that the file declares,
 * as FFmpeg's own decode does: the same length and, within the rounding of two
 * float-to-integer conversions, the same samples.
 */
class JavaSoundGaplessTest {
    /** FFmpeg's decode of the fixture to 16-bit little-endian PCM at its own rate and channels. */
    static byte[] ffmpegDecode(String name) throws IOException, InterruptedException {
        Process ffmpeg = new ProcessBuilder("ffmpeg", "-nostdin", "-v", "error", "-i", Fixtures.audio(name).toString(),
                "-f", "s16le", "-").redirectError(ProcessBuilder.Redirect.DISCARD).start();
        byte[] pcm;
        try (InputStream in = ffmpeg.getInputStream()) {
            pcm = in.readAllBytes();
        }
        assertEquals(0, ffmpeg.waitFor());
        return pcm;
    }

    /** MP3 with a LAME tag (trimmed), and without one (nothing declared, nothing trimmed). */
    static Stream<String> files() {
        return Stream.of("mp3-cbr128-stereo-44100-info.mp3", "mp3-vbr-stereo-44100-xing.mp3",
                "mp3-id3v2-id3v1-stereo-44100.mp3", "mp3-mpeg2-mono-22050.mp3", "mp3-mpeg25-mono-8000.mp3",
                "mp3-cbr96-stereo-32000-noxing.mp3", "mp3-vbr-stereo-48000-noxing.mp3");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void decodesAsFfmpegTrimsThem(String name) throws Exception {
        byte[] expected = ffmpegDecode(name);
        AudioFormat target = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16,
                AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, false);
        byte[] decoded;
        long frameLength;
        int frameSize;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target,
                AudioSystem.getAudioInputStream(JavaSoundReaderTest.file(name)))) {
            frameLength = pcm.getFrameLength();
            frameSize = pcm.getFormat().getFrameSize();
            decoded = pcm.readAllBytes();
        }
        assertEquals(expected.length, decoded.length, "length in bytes");
        assertEquals(AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name)).getFrameLength(),
                decoded.length / frameSize, "the file format's frame length");
        if (frameLength != AudioSystem.NOT_SPECIFIED) {
            assertEquals(decoded.length / frameSize, frameLength, "the stream's frame length");
        }
        int difference = Pcm.largestDifference(expected, decoded, 2);
        assertTrue(difference <= 2, "largest difference " + difference);
    }

    /** The packets used directly keep every frame: what a program that trims for itself reads. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void theDecodingStreamUsedDirectlyKeepsEveryFrame(String name) throws Exception {
        AudioFormat target = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16,
                AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, false);
        CAAudioFileFormat probed = new CAAudioFileReader().getAudioFileFormat(Fixtures.url(name));
        int channels = probed.getFormat().getChannels();
        long packetFrames = Math.round(probed.getFormat().getSampleRate() / probed.getFormat().getFrameRate())
                * Math.round(probed.getDurationMillis() / 1000.0 * probed.getFormat().getFrameRate());
        byte[] all = JavaSoundConversionTest.direct(name,
                new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16, channels,
                        2 * channels, AudioSystem.NOT_SPECIFIED, false));
        assertEquals(packetFrames, all.length / (2 * channels), target.toString());
    }
}

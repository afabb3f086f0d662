package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.BufferedInputStream;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.Map;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Exact lengths from plain Java Sound code, against ffprobe's reading of the same files. */
class JavaSoundLengthTest {
    private static final AudioFormat.Encoding PCM = AudioFormat.Encoding.PCM_SIGNED;

    /** ffprobe's length of the first audio stream, in frames: its duration in its time base at its rate. */
    static long ffprobeFrames(String name) throws IOException, InterruptedException {
        Map<String, String> values = Ffprobe.firstAudioStream(name, "duration_ts", "time_base", "sample_rate");
        String[] timeBase = values.get("time_base").split("/");
        return Long.parseLong(values.get("duration_ts")) * Long.parseLong(values.get("sample_rate"))
                * Long.parseLong(timeBase[0]) / Long.parseLong(timeBase[1]);
    }

    /**
     * Files whose container declares the audio's length (FLAC STREAMINFO, CAF
     * packet tables, the frames of PCM, MP4 edit lists over the sample
     * durations); {@code fromStream}: the first bytes of a stream tell it too.
     */
    static Stream<Arguments> declaredLengths() {
        return Stream.of(
                Arguments.of("flac-s16-stereo-44100.flac", true),
                Arguments.of("flac-s24-mono-16000.flac", true),
                Arguments.of("flac-variable-blocksize-stereo-22050.flac", true),
                Arguments.of("caf-s16le-stereo-44100.caf", false),
                Arguments.of("caf-s24be-mono-16000.caf", false),
                Arguments.of("caf-aac-stereo-44100.caf", false),
                Arguments.of("caf-alac-mono-44100.caf", false),
                Arguments.of("aifc-sowt-stereo-22050.aifc", false),
                Arguments.of("aifc-fl32-stereo-44100.aifc", false),
                Arguments.of("m4a-aac-stereo-44100-moovlast.m4a", true),
                Arguments.of("m4a-aac-mono-16000-moovfirst.m4a", true),
                Arguments.of("m4a-alac-stereo-44100.m4a", true),
                Arguments.of("mp4-flac-stereo-48000.mp4", true),
                Arguments.of("mp4-mp3-stereo-44100.mp4", true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("declaredLengths")
    void theFrameLengthAndDurationAreTheContainersExactCount(String name, boolean fromStream) throws Exception {
        long frames = ffprobeFrames(name);
        AudioFileFormat fromFile = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name));
        float rate = fromFile.getFormat().getSampleRate();
        assertEquals(frames, fromFile.getFrameLength(), "frame length");
        assertEquals(Math.round(frames * 1_000_000.0 / rate), fromFile.getProperty("duration"), "duration in µs");
        AudioFileFormat fromURL = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name).toURI().toURL());
        assertEquals(frames, fromURL.getFrameLength(), "from a URL");
        if (fromStream) {
            AudioFileFormat streamed = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.markable(name));
            assertEquals(frames, streamed.getFrameLength(), "from a stream");
            assertEquals(fromFile.getProperty("duration"), streamed.getProperty("duration"), "from a stream");
        }
    }

    /** The decoded PCM of lossless files knows its length, so it can be written where no length can be patched in. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("declaredLengths")
    void decodedStreamsOfKnownLengthAreWrittenToAnOutputStream(String name, boolean fromStream) throws Exception {
        String codec = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name)).getFormat().getEncoding()
                .toString();
        if (!codec.equals("flac") && !codec.equals("lpcm")) {
            return; // lossy and ALAC decodes: below
        }
        long frames = ffprobeFrames(name);
        byte[] decoded;
        ByteArrayOutputStream wav = new ByteArrayOutputStream();
        // 16-bit little-endian, as WAV holds it.
        AudioFormat target = new AudioFormat(PCM, AudioSystem.NOT_SPECIFIED, 16, AudioSystem.NOT_SPECIFIED,
                AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, false);
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target,
                AudioSystem.getAudioInputStream(JavaSoundReaderTest.file(name)))) {
            assertEquals(frames, pcm.getFrameLength());
            decoded = JavaSoundConversionTest.direct(name, JavaSoundConversionTest.atTheSourceRate(pcm.getFormat()));
            AudioSystem.write(pcm, AudioFileFormat.Type.WAVE, wav);
        }
        try (AudioInputStream back = AudioSystem.getAudioInputStream(new ByteArrayInputStream(wav.toByteArray()))) {
            assertEquals(frames, back.getFrameLength());
            assertArrayEquals(decoded, back.readAllBytes());
        }
        if (fromStream) {
            try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target, AudioSystem.getAudioInputStream(
                    new BufferedInputStream(new ByteArrayInputStream(Fixtures.bytes(name)))))) {
                assertEquals(frames, pcm.getFrameLength(), "from a stream");
                assertArrayEquals(decoded, pcm.readAllBytes(), "from a stream");
            }
        }
    }

    /**
     * Lossy audio with a declared length is trimmed to it (the gapless tests
     * compare the samples); an ALAC container may declare more than its last
     * packet holds, and a rate change leaves the count to the resampler's
     * rounding: those are left unspecified rather than guessed.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("declaredLengths")
    void decodesOfUnknownCountLeaveTheLengthUnspecified(String name, boolean fromStream) throws Exception {
        AudioInputStream packets = AudioSystem.getAudioInputStream(JavaSoundReaderTest.file(name));
        AudioFormat source = packets.getFormat();
        String codec = source.getEncoding().toString();
        boolean exact = codec.equals("flac") || codec.equals("lpcm");
        float rate = !exact ? source.getSampleRate() : source.getSampleRate() == 48000 ? 44100 : 48000;
        AudioFormat target = new AudioFormat(PCM, rate, 16, source.getChannels(), 2 * source.getChannels(), rate,
                false);
        long expected = codec.equals("aac ") || codec.equals(".mp3") ? ffprobeFrames(name) : AudioSystem.NOT_SPECIFIED;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target, packets)) {
            assertEquals(expected, pcm.getFrameLength());
        }
    }
}

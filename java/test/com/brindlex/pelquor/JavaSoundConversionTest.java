package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Decoding through AudioSystem gives what the decoding stream gives when used directly. */
class JavaSoundConversionTest {
    private static final AudioFormat.Encoding PCM = AudioFormat.Encoding.PCM_SIGNED;
    private final CAFormatConversionProvider provider = new CAFormatConversionProvider();

    static Stream<JavaSoundReaderTest.Container> containers() {
        return JavaSoundReaderTest.containers();
    }

    static File file(String name) {
        return JavaSoundReaderTest.file(name);
    }

    /** The decoding stream on the file packet stream, used directly, with {@code target}. */
    static byte[] direct(String name, AudioFormat target) throws Exception {
        try (CAURLInputStream packets = new CAURLInputStream(Fixtures.url(name));
                CACodecInputStream pcm = new CACodecInputStream(target, packets)) {
            return pcm.readAllBytes();
        }
    }

    /**
     * The decoding stream's PCM in {@code target} without the encoder's frames
     * that the file declares: what the audio system's decoded stream gives.
     */
    static byte[] trimmed(String name, byte[] direct, AudioFormat target) throws Exception {
        AudioFileFormat probed = AudioSystem.getAudioFileFormat(file(name));
        if (!(probed instanceof CAAudioFileFormat) || !((CAAudioFileFormat) probed).trimsEncoderFrames()) {
            return direct;
        }
        CAAudioFileFormat file = (CAAudioFileFormat) probed;
        double ratio = target.getSampleRate() == AudioSystem.NOT_SPECIFIED ? 1
                : target.getSampleRate() / file.getFormat().getSampleRate();
        int from = (int) Math.round(file.trimmedPrimingFrames() * ratio) * target.getFrameSize();
        int length = (int) Math.round(file.validFrames() * ratio) * target.getFrameSize();
        return Arrays.copyOfRange(direct, from, Math.min(direct.length, from + length));
    }

    /** {@code format} with an unspecified rate: the decoder keeps the source's. */
    static AudioFormat atTheSourceRate(AudioFormat format) {
        return new AudioFormat(PCM, AudioSystem.NOT_SPECIFIED, format.getSampleSizeInBits(), format.getChannels(),
                format.getFrameSize(), AudioSystem.NOT_SPECIFIED, format.isBigEndian());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("containers")
    void toSignedPcmEqualsTheDecodingStream(JavaSoundReaderTest.Container c) throws Exception {
        byte[] viaAudioSystem;
        AudioFormat format;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(PCM, AudioSystem.getAudioInputStream(file(c.file())))) {
            format = pcm.getFormat();
            viaAudioSystem = pcm.readAllBytes();
        }
        assertEquals(PCM, format.getEncoding());
        assertEquals(AudioSystem.getAudioFileFormat(file(c.file())).getFormat().getSampleRate(), format.getSampleRate());
        assertTrue(viaAudioSystem.length > 0);
        assertArrayEquals(trimmed(c.file(), direct(c.file(), atTheSourceRate(format)), format), viaAudioSystem);
        if (c.streamable()) {
            try (AudioInputStream pcm = AudioSystem.getAudioInputStream(PCM,
                    AudioSystem.getAudioInputStream(JavaSoundReaderTest.markable(c.file())))) {
                assertArrayEquals(viaAudioSystem, pcm.readAllBytes(), "from a stream");
            }
        }
    }

    /** Targets of every size, either order, other channel counts and rates, for lossless sources and lossy ones. */
    static Stream<Arguments> targetFormats() {
        return Stream.of(
                Arguments.of("flac-s16-stereo-44100.flac", new AudioFormat(PCM, 44100, 16, 2, 4, 44100, true)),
                Arguments.of("m4a-alac-stereo-44100.m4a", new AudioFormat(PCM, 44100, 32, 1, 4, 44100, false)),
                Arguments.of("flac-s24-mono-16000.flac", new AudioFormat(PCM, 48000, 24, 1, 3, 48000, false)),
                Arguments.of("flac-s16-stereo-44100.flac", new AudioFormat(PCM, 48000, 16, 2, 4, 48000, false)),
                Arguments.of("m4a-alac-stereo-44100.m4a", new AudioFormat(PCM, 22050, 32, 2, 8, 22050, false)),
                Arguments.of("caf-s24be-mono-16000.caf", new AudioFormat(PCM, 8000, 8, 1, 1, 8000, false)),
                Arguments.of("aifc-sowt-stereo-22050.aifc", new AudioFormat(PCM, 384000, 16, 1, 2, 384000, false)),
                Arguments.of("m4a-aac-stereo-44100-moovlast.m4a", new AudioFormat(PCM, 96000, 16, 2, 4, 96000, false)),
                Arguments.of("mp3-cbr128-stereo-44100-info.mp3", new AudioFormat(PCM, 48000, 16, 2, 4, 48000, false)));
    }

    /**
     * Bit-exact at the source's rate. The resampler's output differs by a step
     * or two of 16-bit PCM from one run to the next, so a rate change is compared
     * within four such steps: far below what any other target or source gives.
     */
    @ParameterizedTest(name = "{0} to {1}")
    @MethodSource("targetFormats")
    void toATargetFormatEqualsTheDecodingStream(String name, AudioFormat target) throws Exception {
        AudioInputStream packets = AudioSystem.getAudioInputStream(file(name));
        assertTrue(AudioSystem.isConversionSupported(target, packets.getFormat()));
        byte[] viaAudioSystem;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target, packets)) {
            assertEquals(target.toString(), pcm.getFormat().toString());
            viaAudioSystem = pcm.readAllBytes();
        }
        byte[] direct = trimmed(name, direct(name, target), target);
        if (target.getSampleRate() == packets.getFormat().getSampleRate()) {
            assertArrayEquals(direct, viaAudioSystem);
        } else {
            assertEquals(direct.length, viaAudioSystem.length);
            int bits = target.getSampleSizeInBits();
            int step = 4 << Math.max(0, bits - 16);
            int difference = Pcm.largestDifference(direct, viaAudioSystem, bits / 8);
            assertTrue(difference <= step, "largest difference " + difference);
        }
    }

    @Test
    void theRuntimesResamplerStillServesThePcmItReads() throws Exception {
        AudioFormat target = new AudioFormat(48000, 16, 2, true, false);
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(target,
                AudioSystem.getAudioInputStream(file("wav-s16-stereo-44100.wav")))) {
            int frames = pcm.readAllBytes().length / 4;
            assertEquals(24000, frames, 48, "half a second at 48 kHz");
        }
    }

    @Test
    void whatTheProviderReportsMatchesWhatItDoes() throws Exception {
        AudioFormat mp3 = AudioSystem.getAudioFileFormat(file("mp3-cbr128-stereo-44100-info.mp3")).getFormat();
        assertTrue(Arrays.asList(provider.getSourceEncodings()).contains(mp3.getEncoding()));
        assertArrayEquals(new AudioFormat.Encoding[] {PCM}, provider.getTargetEncodings());
        assertTrue(Arrays.asList(AudioSystem.getTargetEncodings(mp3)).contains(PCM));
        assertTrue(AudioSystem.isConversionSupported(PCM, mp3));
        assertFalse(AudioSystem.isConversionSupported(AudioFormat.Encoding.ULAW, mp3));
        List<AudioFormat> formats = Arrays.asList(provider.getTargetFormats(PCM, mp3));
        assertEquals(8 * 7, formats.size(), "1-8 channels; 8 bits, and 16, 24, 32 in either order");
        for (AudioFormat f : formats) {
            assertTrue(provider.isConversionSupported(f, mp3), f.toString());
        }
        AudioFormat wavPcm = new AudioFormat(44100, 16, 2, true, false);
        assertEquals(0, provider.getTargetEncodings(wavPcm).length, "the runtime's PCM is left to the runtime");
        assertEquals(0, provider.getTargetFormats(PCM, wavPcm).length);
        assertEquals(0, provider.getTargetFormats(AudioFormat.Encoding.PCM_FLOAT, mp3).length);
    }

    static Stream<Arguments> targets() {
        return Stream.of(
                Arguments.of(new AudioFormat(PCM, 8000, 8, 1, 1, 8000, false), true),
                Arguments.of(new AudioFormat(PCM, 384000, 32, 8, 32, 384000, true), true),
                Arguments.of(new AudioFormat(PCM, AudioSystem.NOT_SPECIFIED, 24, AudioSystem.NOT_SPECIFIED,
                        AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, false), true),
                Arguments.of(new AudioFormat(PCM, 7999, 16, 2, 4, 7999, false), false),
                Arguments.of(new AudioFormat(PCM, 384001, 16, 2, 4, 384001, false), false),
                Arguments.of(new AudioFormat(PCM, 44100, 20, 2, 6, 44100, false), false),
                Arguments.of(new AudioFormat(PCM, 44100, 16, 9, 18, 44100, false), false),
                Arguments.of(new AudioFormat(PCM, 44100, 16, 2, 6, 44100, false), false),
                Arguments.of(new AudioFormat(PCM, 44100, 16, 2, 4, 48000, false), false),
                Arguments.of(new AudioFormat(AudioFormat.Encoding.PCM_UNSIGNED, 44100, 8, 2, 2, 44100, false), false),
                Arguments.of(new AudioFormat(AudioFormat.Encoding.PCM_FLOAT, 44100, 32, 2, 8, 44100, false), false));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("targets")
    void targetsInTheRangeAreDecodedAndOthersRefused(AudioFormat target, boolean supported) throws Exception {
        String name = "flac-s16-stereo-44100.flac";
        AudioInputStream packets = AudioSystem.getAudioInputStream(file(name));
        assertEquals(supported, provider.isConversionSupported(target, packets.getFormat()));
        if (!supported) {
            assertThrows(IllegalArgumentException.class, () -> provider.getAudioInputStream(target, packets));
            packets.close();
            return;
        }
        try (AudioInputStream pcm = provider.getAudioInputStream(target, packets)) {
            AudioFormat f = pcm.getFormat();
            int channels = target.getChannels() == AudioSystem.NOT_SPECIFIED ? 2 : target.getChannels();
            assertEquals(channels, f.getChannels());
            assertEquals(channels * target.getSampleSizeInBits() / 8, f.getFrameSize());
            assertEquals(target.getSampleRate() == AudioSystem.NOT_SPECIFIED ? 44100 : target.getSampleRate(),
                    f.getSampleRate());
            byte[] bytes = pcm.readAllBytes();
            assertEquals(0, bytes.length % f.getFrameSize());
            assertEquals(f.getSampleRate(), bytes.length / f.getFrameSize(), f.getSampleRate() * 0.01,
                    "a second of audio");
        }
    }

    @Test
    void closingTheDecodedStreamReleasesTheSourceToo() throws Exception {
        CAAudioInputStream packets = (CAAudioInputStream) AudioSystem.getAudioInputStream(file("m4a-alac-stereo-44100.m4a"));
        AudioInputStream pcm = AudioSystem.getAudioInputStream(PCM, packets);
        pcm.read(new byte[4096]);
        pcm.close();
        assertThrows(IOException.class, () -> packets.packets().handle());
    }

    @Test
    void streamsOfOtherReadersAndNullsAreRefused() throws Exception {
        AudioFormat mp3 = AudioSystem.getAudioFileFormat(file("mp3-cbr128-stereo-44100-info.mp3")).getFormat();
        AudioInputStream foreign = new AudioInputStream(new ByteArrayInputStream(new byte[100]), mp3, 100);
        assertThrows(IllegalArgumentException.class, () -> provider.getAudioInputStream(PCM, foreign));
        AudioFormat target = new AudioFormat(44100, 16, 2, true, false);
        Executable[] calls = {
            () -> provider.getTargetEncodings(null),
            () -> provider.getTargetFormats(null, mp3),
            () -> provider.getTargetFormats(PCM, null),
            () -> provider.isConversionSupported(target, null),
            () -> provider.isConversionSupported((AudioFormat) null, mp3),
            () -> provider.getAudioInputStream(PCM, null),
            () -> provider.getAudioInputStream((AudioFormat.Encoding) null, foreign),
            () -> provider.getAudioInputStream((AudioFormat) null, foreign),
            () -> provider.getAudioInputStream(target, null),
        };
        for (Executable call : calls) {
            assertThrows(NullPointerException.class, call);
        }
    }
}

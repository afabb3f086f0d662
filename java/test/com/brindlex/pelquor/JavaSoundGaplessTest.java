package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Decoded streams drop the encoder's delay and padding that the file declares,
 * as FFmpeg's own decode does: the same length and, within the rounding of two
 * float-to-integer conversions, the same samples. FFmpeg's decode of an MP4
 * drops the priming that the edit list or an iTunSMPB comment declares but
 * keeps the last packet whole; there the audio ends where its demuxer's
 * length (ffprobe's) says, and the rest of that packet is the padding.
 */
class JavaSoundGaplessTest {
    private static final int TOLERANCE = 2;

    /** FFmpeg's decode of the file to 16-bit little-endian PCM at its own rate and channels. */
    static byte[] ffmpegDecode(Path file) throws IOException, InterruptedException {
        Process ffmpeg = new ProcessBuilder("ffmpeg", "-nostdin", "-v", "error", "-i", file.toString(), "-f", "s16le",
                "-").redirectError(ProcessBuilder.Redirect.DISCARD).start();
        byte[] pcm;
        try (InputStream in = ffmpeg.getInputStream()) {
            pcm = in.readAllBytes();
        }
        assertEquals(0, ffmpeg.waitFor());
        return pcm;
    }

    static byte[] ffmpegDecode(String name) throws IOException, InterruptedException {
        return ffmpegDecode(Fixtures.audio(name));
    }

    /**
     * FFmpeg's decode of an MP4 ended after {@code frames}: what it keeps after
     * them must be less than the last packet.
     */
    static byte[] endedAfter(byte[] ffmpeg, long frames, int frameSize, int packetFrames) {
        long end = frames * frameSize;
        assertTrue(ffmpeg.length >= end && ffmpeg.length - end < (long) packetFrames * frameSize,
                "FFmpeg's decode (" + ffmpeg.length / frameSize + " frames) ends within the last packet after "
                        + frames);
        return Arrays.copyOf(ffmpeg, (int) end);
    }

    static boolean isMp4(String name) {
        return name.endsWith(".m4a") || name.endsWith(".mp4");
    }

    /**
     * MP3 with a LAME tag (trimmed) and without one (nothing declared, nothing
     * trimmed); MP4 with the edit lists FFmpeg writes, for AAC and MP3.
     */
    static Stream<String> files() {
        return Stream.of("mp3-cbr128-stereo-44100-info.mp3", "mp3-vbr-stereo-44100-xing.mp3",
                "mp3-id3v2-id3v1-stereo-44100.mp3", "mp3-mpeg2-mono-22050.mp3", "mp3-mpeg25-mono-8000.mp3",
                "mp3-cbr96-stereo-32000-noxing.mp3", "mp3-vbr-stereo-48000-noxing.mp3",
                "m4a-aac-stereo-44100-moovlast.m4a", "m4a-aac-mono-16000-moovfirst.m4a", "mp4-mp3-stereo-44100.mp4");
    }

    /** 16 bits, little-endian, the source's rate and channels. */
    private static final AudioFormat TARGET = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED,
            AudioSystem.NOT_SPECIFIED, 16, AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED,
            AudioSystem.NOT_SPECIFIED, false);

    /** Decodes {@code file} through the audio system, checks its lengths and compares it with {@code expected}. */
    static void decodesAs(File file, byte[] expected) throws Exception {
        byte[] decoded;
        long frameLength;
        int frameSize;
        try (AudioInputStream pcm = AudioSystem.getAudioInputStream(TARGET, AudioSystem.getAudioInputStream(file))) {
            frameLength = pcm.getFrameLength();
            frameSize = pcm.getFormat().getFrameSize();
            decoded = pcm.readAllBytes();
        }
        assertEquals(expected.length, decoded.length, "length in bytes");
        assertEquals(AudioSystem.getAudioFileFormat(file).getFrameLength(), decoded.length / frameSize,
                "the file format's frame length");
        if (frameLength != AudioSystem.NOT_SPECIFIED) {
            assertEquals(decoded.length / frameSize, frameLength, "the stream's frame length");
        }
        int difference = Pcm.largestDifference(expected, decoded, 2);
        assertTrue(difference <= TOLERANCE, "largest difference " + difference);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void decodesAsFfmpegTrimsThem(String name) throws Exception {
        byte[] expected = ffmpegDecode(name);
        if (isMp4(name)) {
            AudioFormat source = AudioSystem.getAudioFileFormat(JavaSoundReaderTest.file(name)).getFormat();
            int packetFrames = Math.round(source.getSampleRate() / source.getFrameRate());
            expected = endedAfter(expected, JavaSoundLengthTest.ffprobeFrames(name), 2 * source.getChannels(),
                    packetFrames);
        }
        decodesAs(JavaSoundReaderTest.file(name), expected);
    }

    /** The packets used directly keep every frame: what a program that trims for itself reads. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void theDecodingStreamUsedDirectlyKeepsEveryFrame(String name) throws Exception {
        CAAudioFileFormat probed = new CAAudioFileReader().getAudioFileFormat(Fixtures.url(name));
        int channels = probed.getFormat().getChannels();
        long packetFrames = Math.round(probed.getFormat().getSampleRate() / probed.getFormat().getFrameRate())
                * Math.round(probed.getDurationMillis() / 1000.0 * probed.getFormat().getFrameRate());
        byte[] all = JavaSoundConversionTest.direct(name,
                new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, 16, channels,
                        2 * channels, AudioSystem.NOT_SPECIFIED, false));
        assertEquals(packetFrames, all.length / (2 * channels), TARGET.toString());
    }

    /** {@code frames} of a stereo 440 Hz tone at 44.1 kHz as a WAV file. */
    static Path toneWav(Path dir, int frames) throws IOException {
        AudioFormat format = new AudioFormat(44100, 16, 2, true, false);
        ByteBuffer pcm = ByteBuffer.allocate(frames * 4).order(ByteOrder.LITTLE_ENDIAN);
        for (int i = 0; i < frames; i++) {
            short v = (short) Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / 44100.0));
            pcm.putShort(v).putShort(v);
        }
        Path wav = dir.resolve("tone.wav");
        AudioSystem.write(new AudioInputStream(new ByteArrayInputStream(pcm.array()), format, frames),
                AudioFileFormat.Type.WAVE, wav.toFile());
        return wav;
    }

    static Path ffmpegAac(Path wav, Path m4a) throws IOException, InterruptedException {
        Process ffmpeg = new ProcessBuilder("ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.toString(), "-c:a",
                "aac", "-b:a", "128k", m4a.toString()).redirectErrorStream(true).start();
        String output = new String(ffmpeg.getInputStream().readAllBytes());
        assertEquals(0, ffmpeg.waitFor(), output);
        return m4a;
    }

    /**
     * A length that is no whole number of the movie's milliseconds: FFmpeg's
     * edit list rounds it down (and ffprobe reports that), but the sample
     * table's last duration ends the media at the original's last frame.
     */
    @Test
    void anAacOfAnOddLengthHasTheOriginalsLength(@TempDir Path dir) throws Exception {
        int frames = 44123;
        Path m4a = ffmpegAac(toneWav(dir, frames), dir.resolve("odd.m4a"));
        decodesAs(m4a.toFile(), endedAfter(ffmpegDecode(m4a), frames, 4, 1024));
        assertEquals(frames, AudioSystem.getAudioFileFormat(m4a.toFile()).getFrameLength());
    }

    /**
     * FFmpeg's M4A with its edit list made a 'free' box and the iTunSMPB
     * comment iTunes writes added (priming, padding and length, in hex): the
     * same trimmed audio, which FFmpeg's decode drops the priming of too.
     */
    @Test
    void anITunSmpbCommentTrimsAsTheEditListDoes(@TempDir Path dir) throws Exception {
        String name = "m4a-aac-stereo-44100-moovlast.m4a";
        byte[] file = Fixtures.bytes(name);
        Mp4Boxes.rename(file, "free", "moov", "trak", "edts");
        String gapless = " 00000000 00000400 000003BC 000000000000AC44 00000000 00000000 00000000 00000000";
        byte[] withComment = Mp4Boxes.append(file, Mp4Boxes.iTunesComment("iTunSMPB", gapless), "moov", "udta",
                "meta", "ilst");
        Path m4a = dir.resolve("smpb.m4a");
        Files.write(m4a, withComment);
        byte[] ffmpeg = ffmpegDecode(m4a);
        assertEquals(ffmpegDecode(name).length, ffmpeg.length, "FFmpeg drops the same priming");
        decodesAs(m4a.toFile(), endedAfter(ffmpeg, 44100, 4, 1024));
        AudioFileFormat probed = AudioSystem.getAudioFileFormat(m4a.toFile());
        assertEquals(44100, probed.getFrameLength());
        assertEquals(1_000_000L, probed.getProperty("duration"));
    }

    /**
     * An ALAC track whose edit list starts 1000 frames in and lasts 400 ms:
     * lossless audio is trimmed to it too. FFmpeg drops the packets after the
     * edit but keeps the one it ends in.
     */
    @Test
    void aLosslessTrackWhoseEditListStartsPastItsFirstFrameIsTrimmedToo(@TempDir Path dir) throws Exception {
        byte[] file = Fixtures.bytes("m4a-alac-stereo-44100.m4a");
        Mp4Boxes.setFirstEdit(file, 400, 1000);
        Path m4a = dir.resolve("edited.m4a");
        Files.write(m4a, file);
        decodesAs(m4a.toFile(), endedAfter(ffmpegDecode(m4a), 17640, 4, 4096));
        assertEquals(17640, AudioSystem.getAudioFileFormat(m4a.toFile()).getFrameLength());
    }
}

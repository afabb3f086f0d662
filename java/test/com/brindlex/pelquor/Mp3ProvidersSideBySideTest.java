package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.ChildJava;
import java.io.File;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.zip.CRC32;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * With Debian's pure-Java MP3 provider on the class path as well, in either
 * order, an MP3 read through AudioSystem decodes correctly whichever provider
 * answers. Each order runs in a JVM of its own, as the class path is fixed at
 * start-up.
 */
class Mp3ProvidersSideBySideTest {
    private static final List<String> PEER_JARS = List.of("/usr/share/java/mp3spi.jar", "/usr/share/java/jl.jar",
            "/usr/share/java/tritonus_share.jar");
    private static final String FILE = "mp3-cbr128-stereo-44100-info.mp3";

    /** What the child JVM reports: "encoding frames crc rms". */
    record Decoded(String encoding, long frames, long crc, double rms) {
        static Decoded parse(String line) {
            String[] f = line.trim().split(" ");
            return new Decoded(f[0], Long.parseLong(f[1]), Long.parseLong(f[2]), Double.parseDouble(f[3]));
        }
    }

    /** 16-bit little-endian PCM at the file's rate, as the MP3 provider's users ask for it. */
    static Decoded decode(File file) throws Exception {
        AudioInputStream encoded = AudioSystem.getAudioInputStream(file);
        AudioFormat source = encoded.getFormat();
        AudioFormat target = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, source.getSampleRate(), 16,
                source.getChannels(), 2 * source.getChannels(), source.getSampleRate(), false);
        byte[] pcm;
        try (AudioInputStream in = AudioSystem.getAudioInputStream(target, encoded)) {
            pcm = in.readAllBytes();
        }
        return describe(source.getEncoding().toString(), pcm, source.getChannels());
    }

    static Decoded describe(String encoding, byte[] pcm, int channels) {
        CRC32 crc = new CRC32();
        crc.update(pcm);
        double sum = 0;
        int samples = pcm.length / 2;
        for (int i = 0; i < samples; i++) {
            double s = (short) ((pcm[2 * i + 1] << 8) | (pcm[2 * i] & 0xFF));
            sum += s * s;
        }
        return new Decoded(encoding, samples / channels, crc.getValue(), Math.sqrt(sum / Math.max(1, samples)));
    }

    /** The child JVM's entry: decodes the file through AudioSystem and prints what it got. */
    public static void main(String[] args) throws Exception {
        Decoded d = decode(new File(args[0]));
        System.out.println(d.encoding() + " " + d.frames() + " " + d.crc() + " " + d.rms());
    }

    static List<String> layerJars() {
        List<String> jars = new ArrayList<>();
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            if (entry.endsWith("native-layer.jar") || entry.endsWith("native-layer-tests.jar")) {
                jars.add(entry);
            }
        }
        return jars;
    }

    @ParameterizedTest(name = "the layer''s jar first: {0}")
    @ValueSource(booleans = {true, false})
    void anMp3DecodesCorrectlyWhicheverProviderAnswers(boolean layerFirst) throws Exception {
        List<String> classPath = new ArrayList<>(layerFirst ? layerJars() : PEER_JARS);
        classPath.addAll(layerFirst ? PEER_JARS : layerJars());
        Path file = Fixtures.audio(FILE);
        // -Xcheck:jni and the inherited standard error: the runner sees the child's JNI warnings too.
        Process child = new ProcessBuilder(ChildJava.command(),
                "-Xcheck:jni", "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp",
                String.join(File.pathSeparator, classPath), Mp3ProvidersSideBySideTest.class.getName(),
                file.toString()).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String output;
        try (InputStream out = child.getInputStream()) {
            output = new String(out.readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
        }
        assertTrue(child.waitFor(60, TimeUnit.SECONDS));
        assertEquals(0, child.exitValue(), output);
        Decoded picked = Decoded.parse(output);

        byte[] ours;
        try (CAURLInputStream packets = new CAURLInputStream(file.toUri().toString());
                CACodecInputStream pcm = new CACodecInputStream(Pcm.target(16, 2, false), packets)) {
            ours = pcm.readAllBytes();
        }
        Decoded direct = describe(".mp3", ours, 2);
        if (picked.encoding().equals(".mp3")) {
            // Without the encoder's delay and padding that the file's LAME tag declares.
            assertEquals(describe(".mp3", JavaSoundConversionTest.trimmed(FILE, ours, Pcm.target(16, 2, false)), 2),
                    picked, "the layer's providers give its decoding stream's PCM");
        } else {
            // Another decoder: the same audio, give or take a packet of delay.
            assertEquals("MPEG1L3", picked.encoding());
            assertTrue(Math.abs(picked.frames() - direct.frames()) <= 2 * 1152, picked + " against " + direct);
            assertEquals(1.0, picked.rms() / direct.rms(), 0.06, "level within half a decibel");
        }
        // The later jar on the class path is asked first.
        assertEquals(layerFirst ? "MPEG1L3" : ".mp3", picked.encoding(), Arrays.toString(classPath.toArray()));
    }
}

package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.brindlex.pelquor.CACodecInputStreamTest.Fixture;
import com.brindlex.testing.ManyThreads;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import javax.sound.sampled.AudioFormat;
import org.junit.jupiter.api.Test;

/**
 * Probing and decoding from {@link ManyThreads#THREADS} Java threads at once, each with streams of its own: every
 * thread gets exactly what one thread alone gets (the same PCM bytes, the same formats, the same failures).
 */
class DecodingOnManyThreadsTest {
    private static final Fixture[] FIXTURES = CACodecInputStreamTest.FIXTURES;

    /** The PCM's length and SHA-256: equal fingerprints are equal bytes for the purpose of the test. */
    private static String fingerprint(byte[] pcm) throws Exception {
        return pcm.length + " " + HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(pcm));
    }

    private static AudioFormat nativeTarget(Fixture f) {
        return Pcm.target(f.bits(), f.channels(), false);
    }

    /** The fixture that thread {@code t} decodes in its round {@code i}: each starts at another file. */
    private static int fixtureOf(int t, int i, int count) {
        return (t + i) % count;
    }

    /** Each thread's fingerprints put back in fixture order. */
    private static void assertEveryThreadGot(List<String> expected, List<List<String>> perThread) {
        for (int t = 0; t < perThread.size(); t++) {
            List<String> inOrder = new ArrayList<>(expected);
            for (int i = 0; i < expected.size(); i++) {
                inOrder.set(fixtureOf(t, i, expected.size()), perThread.get(t).get(i));
            }
            assertEquals(expected, inOrder, "thread " + t);
        }
    }

    @Test
    void everyFileDecodedOnEveryThreadGivesTheBytesOfOneThread() throws Exception {
        List<String> expected = new ArrayList<>();
        for (Fixture f : FIXTURES) {
            expected.add(f.name() + " " + fingerprint(CACodecInputStreamTest.decodeFile(f, nativeTarget(f))));
        }
        List<List<String>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
            List<String> mine = new ArrayList<>();
            for (int i = 0; i < FIXTURES.length; i++) {
                Fixture f = FIXTURES[fixtureOf(t, i, FIXTURES.length)];
                mine.add(f.name() + " " + fingerprint(CACodecInputStreamTest.decodeFile(f, nativeTarget(f))));
            }
            return mine;
        });
        assertEveryThreadGot(expected, got);
    }

    @Test
    void pushedBytesParsedOnEveryThreadGiveTheBytesOfOneThread() throws Exception {
        Fixture[] streamable = Stream.of(FIXTURES).filter(Fixture::streamable).toArray(Fixture[]::new);
        List<String> expected = new ArrayList<>();
        for (Fixture f : streamable) {
            expected.add(f.name() + " " + fingerprint(CACodecInputStreamTest.decodeStream(f, nativeTarget(f), 4096)));
        }
        List<List<String>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
            List<String> mine = new ArrayList<>();
            for (int i = 0; i < streamable.length; i++) {
                Fixture f = streamable[fixtureOf(t, i, streamable.length)];
                mine.add(f.name() + " " + fingerprint(CACodecInputStreamTest.decodeStream(f, nativeTarget(f), 4096)));
            }
            return mine;
        });
        assertEveryThreadGot(expected, got);
    }

    /** All threads on the same file at once, resampled, and each thread on a stream of its own over it. */
    @Test
    void oneFileResampledOnEveryThreadAtOnceGivesTheBytesOfOneThread() throws Exception {
        List<Fixture> files = List.of(FIXTURES[0], new Fixture("m4a-aac-stereo-44100-moovlast.m4a", 16, true, false),
                new Fixture("flac-s24-mono-16000.flac", 16, false, true));
        for (Fixture f : files) {
            AudioFormat resampled = Pcm.target(48000f, 16, f.channels(), true);
            String expected = fingerprint(CACodecInputStreamTest.decodeFile(f, resampled));
            List<String> got = ManyThreads.run(ManyThreads.THREADS,
                    t -> fingerprint(CACodecInputStreamTest.decodeFile(f, resampled)));
            for (int t = 0; t < got.size(); t++) {
                assertEquals(expected, got.get(t), f.name() + ", thread " + t);
            }
        }
    }

    /** Every file of the fixture folder, good and damaged, probed by URL and by its first bytes. */
    @Test
    void probesOnEveryThreadGiveTheFormatsAndFailuresOfOneThread() throws Exception {
        List<Path> files;
        try (Stream<Path> listed = Files.list(Fixtures.audio("wav-s16-stereo-44100.wav").getParent())) {
            files = listed.filter(p -> p.getFileName().toString().matches(".*\\.(wav|aiff|aifc|caf|mp[1234]|aac|m4a|flac)"))
                    .sorted().toList();
        }
        List<String> expected = new ArrayList<>();
        for (Path p : files) {
            expected.add(probe(p));
        }
        List<List<String>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
            List<String> mine = new ArrayList<>();
            for (int i = 0; i < files.size(); i++) {
                mine.add(probe(files.get(fixtureOf(t, i, files.size()))));
            }
            return mine;
        });
        assertEveryThreadGot(expected, got);
    }

    /** What both probes say of the file: its formats, or the failure's class and message. */
    private static String probe(Path file) throws IOException {
        CAAudioFileReader reader = new CAAudioFileReader();
        StringBuilder said = new StringBuilder(file.getFileName().toString());
        try {
            said.append(" url: ").append(describe(reader.getAudioFileFormat(file.toUri().toString())));
        } catch (Exception e) {
            said.append(" url: ").append(e);
        }
        try {
            said.append(" bytes: ")
                    .append(describe(reader.getAudioFileFormat(new ByteArrayInputStream(Files.readAllBytes(file)), 0)));
        } catch (Exception e) {
            said.append(" bytes: ").append(e);
        }
        return said.toString();
    }

    private static String describe(CAAudioFileFormat f) {
        return f.getFormat() + ", data format " + f.getDataFormat() + ", " + f.getFrameLength() + " frames, "
                + f.getDurationMillis() + " ms, " + f.getBitRate() + " bit/s" + (f.isVariableBitRate() ? " VBR" : "");
    }
}

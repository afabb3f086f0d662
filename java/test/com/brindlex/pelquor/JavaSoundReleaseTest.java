package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedInputStream;
import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.api.Test;

/** Streams that a program never closes are released once unreachable, and never twice. */
class JavaSoundReleaseTest {
    private static final AudioFormat.Encoding PCM = AudioFormat.Encoding.PCM_SIGNED;
    private static final String[] FILES = {"mp3-cbr128-stereo-44100-info.mp3", "flac-s16-stereo-44100.flac",
        "m4a-aac-stereo-44100-moovlast.m4a", "m4a-alac-stereo-44100.m4a", "caf-alac-mono-44100.caf",
        "mp3-vbr-stereo-44100-xing.mp3"};
    private static final String[] STREAMABLE = {"mp3-vbr-stereo-44100-xing.mp3", "flac-s16-stereo-44100.flac",
        "m4a-alac-stereo-44100.m4a"};
    private static final long MIB = 1 << 20;

    /**
     * Opens {@code count} streams as programs that forget close() do (decoded
     * from a file, the packets of a file, decoded from an InputStream), reads
     * 8 KB of each and drops it.
     */
    static void dropUnclosed(int count) throws Exception {
        byte[] chunk = new byte[8192];
        for (int i = 0; i < count; i++) {
            File file = JavaSoundReaderTest.file(FILES[i % FILES.length]);
            AudioInputStream in;
            switch (i % 3) {
                case 0:
                    in = AudioSystem.getAudioInputStream(PCM, AudioSystem.getAudioInputStream(file));
                    break;
                case 1:
                    in = AudioSystem.getAudioInputStream(file);
                    break;
                default:
                    in = AudioSystem.getAudioInputStream(PCM, AudioSystem.getAudioInputStream(
                            JavaSoundReaderTest.markable(STREAMABLE[i % STREAMABLE.length])));
                    break;
            }
            assertTrue(in.readNBytes(chunk, 0, chunk.length) > 0);
        }
    }

    /**
     * Each stream held a descriptor and about 350 KB of native memory (decoder,
     * buffers) before: 2,000 of them held 2,000 descriptors and some 700 MB.
     * The C allocator keeps what was freed for reuse rather than giving it back,
     * and how much was live at once depends on when the collector and the
     * cleaner ran, which on a loaded machine can let one round's peak outgrow
     * the one before once (57 MiB seen). So the memory is measured after a
     * first round and after each of two more: a leak grows it every round, so
     * at least one of the two later rounds must fit in what the round before
     * it left.
     */
    @Test
    void unclosedStreamsLeaveDescriptorsAndNativeMemoryWhereTheyWere() throws Exception {
        dropUnclosed(300); // the decoders' libraries, the JIT and the heap settle first
        ProcessResources.collectUntil(() -> false, 10);
        int descriptors = ProcessResources.openDescriptors();
        long[] resident = new long[3];
        for (int round = 0; round < resident.length; round++) {
            dropUnclosed(2000);
            boolean released = ProcessResources.collectUntil(
                    () -> ProcessResources.openDescriptors() <= descriptors + 2, 200);
            assertTrue(released, "round " + round + ": open descriptors " + descriptors + " before, "
                    + ProcessResources.openDescriptors() + " after");
            ProcessResources.collectUntil(() -> false, 5);
            resident[round] = ProcessResources.residentBytes();
        }
        long grownSecond = resident[1] - resident[0];
        long grownThird = resident[2] - resident[1];
        assertTrue(Math.min(grownSecond, grownThird) < 48 * MIB, "resident memory grew by " + grownSecond / MIB
                + " MiB in the second round and " + grownThird / MIB + " MiB in the third");
    }

    /** Every thread that closes at once, and the cleaner afterwards, find the record taken but once. */
    @Test
    void closingFromManyThreadsAtOnceReleasesOnce() throws Exception {
        String url = Fixtures.url("flac-s16-stereo-44100.flac");
        AudioFormat target = new AudioFormat(44100, 16, 2, true, false);
        int threads = 4;
        for (int round = 0; round < 100; round++) {
            CAURLInputStream packets = new CAURLInputStream(url);
            CACodecInputStream pcm = new CACodecInputStream(target, packets);
            pcm.read(new byte[4096]);
            CyclicBarrier start = new CyclicBarrier(threads);
            List<Thread> closers = new ArrayList<>();
            List<Throwable> failures = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                Thread closer = new Thread(() -> {
                    try {
                        start.await();
                        pcm.close();
                        packets.close();
                    } catch (Exception e) {
                        synchronized (failures) {
                            failures.add(e);
                        }
                    }
                });
                closer.start();
                closers.add(closer);
            }
            for (Thread closer : closers) {
                closer.join();
            }
            assertEquals(List.of(), failures);
            assertThrows(IOException.class, pcm::read);
            assertThrows(IOException.class, packets::read);
        }
        ProcessResources.collectUntil(() -> false, 5); // the cleaner finds every record already taken
    }

    @Test
    void aStreamReadToItsEndAndDroppedIsReleasedToo() throws Exception {
        int descriptors = ProcessResources.openDescriptors();
        for (int i = 0; i < 50; i++) {
            AudioSystem.getAudioInputStream(PCM, AudioSystem.getAudioInputStream(
                    new BufferedInputStream(new ByteArrayInputStream(Fixtures.bytes("flac-s16-stereo-44100.flac")))))
                    .readAllBytes();
            AudioSystem.getAudioInputStream(PCM, AudioSystem.getAudioInputStream(
                    JavaSoundReaderTest.file("mp3-cbr128-stereo-44100-info.mp3"))).readAllBytes();
        }
        assertTrue(ProcessResources.collectUntil(() -> ProcessResources.openDescriptors() <= descriptors + 2, 200),
                "open descriptors: " + descriptors + " before, " + ProcessResources.openDescriptors() + " after");
    }
}

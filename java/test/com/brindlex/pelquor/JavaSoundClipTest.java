package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.Clip;
import org.junit.jupiter.api.Test;

/**
 * The sound-effect idiom on the session's sound server: a Clip opened on the
 * decoded stream of an MP3, which nobody closes (Clip.open reads it whole and
 * leaves it), started and closed again. Runs in the test desktop, whose
 * PulseAudio null sink the JDK reaches through ALSA's default device.
 */
class JavaSoundClipTest {
    private static final long MIB = 1 << 20;

    /**
     * Waits for the end of every 100th play only: draining costs a second of
     * real time, and the stream's life is over once open has returned.
     */
    static void play(Clip clip, File mp3, int times) throws Exception {
        for (int i = 0; i < times; i++) {
            clip.open(AudioSystem.getAudioInputStream(AudioFormat.Encoding.PCM_SIGNED,
                    AudioSystem.getAudioInputStream(mp3)));
            clip.start();
            if (i % 100 == 0) {
                clip.drain();
            }
            clip.close();
        }
    }

    /** Before, the JDK refused it with "invalid frame size: 0", which points nowhere near the fix. */
    @Test
    void aClipOnEncodedPacketsIsRefusedForItsUnspecifiedFrameSize() throws Exception {
        Clip clip = AudioSystem.getClip();
        try (AudioInputStream encoded = AudioSystem.getAudioInputStream(
                JavaSoundReaderTest.file("mp3-cbr128-stereo-44100-info.mp3"))) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> clip.open(encoded));
            assertTrue(e.getMessage().contains("NOT_SPECIFIED"), e.getMessage());
        } finally {
            clip.close();
        }
    }

    @Test
    void repeatedPlaysOfAnMp3LeakNothing() throws Exception {
        File mp3 = JavaSoundReaderTest.file("mp3-cbr128-stereo-44100-info.mp3");
        // A leaked stream held a descriptor and some 350 KB: 200 plays a
        // round show a leak of either well past the limits below, in well
        // under half the time 500 took (the JDK's Clip.close on the sound
        // server takes up to about 0.45 s a play). Under a user-mode emulator
        // the process's resident memory also holds the emulator's cache of
        // translated code (up to a GiB), which grows with the code run: only
        // the descriptors tell there, and a hundred plays a round do.
        boolean underEmulator = System.getenv("LAYER_UNDER_EMULATOR") != null;
        int playsPerRound = underEmulator ? 100 : 200;
        Clip clip = AudioSystem.getClip();
        try {
            play(clip, mp3, 50);
            ProcessResources.collectUntil(() -> false, 10);
            int descriptors = ProcessResources.openDescriptors();
            // Resident memory settles only in the third round: the second
            // one still grows it by some 15 to 36 MiB without any leak (the
            // JVM's heap and compiled code, the allocators' caches, under the
            // sanitizers their quarantine), the third by a few MiB at most.
            // So the third round must fit in what the second one left; a
            // leaked stream would add some 70 MiB a round.
            int rounds = underEmulator ? 2 : 3;
            long[] resident = new long[rounds];
            for (int round = 0; round < rounds; round++) {
                play(clip, mp3, playsPerRound);
                assertTrue(ProcessResources.collectUntil(
                        () -> ProcessResources.openDescriptors() <= descriptors + 2, 200),
                        "round " + round + ": open descriptors " + descriptors + " before, "
                        + ProcessResources.openDescriptors() + " after");
                ProcessResources.collectUntil(() -> false, 5);
                resident[round] = ProcessResources.residentBytes();
            }
            if (underEmulator) return;
            long grown = resident[2] - resident[1];
            assertTrue(grown < 32 * MIB, "resident memory grew by " + grown / MIB + " MiB in the third round ("
                    + resident[0] / MIB + ", " + resident[1] / MIB + ", " + resident[2] / MIB + " MiB after each)");
        } finally {
            clip.close();
        }
    }
}

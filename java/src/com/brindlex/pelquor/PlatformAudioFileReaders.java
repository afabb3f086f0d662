package com.brindlex.pelquor;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.ServiceLoader;
import javax.sound.sampled.spi.AudioFileReader;

/**
 * The Java runtime's own audio file readers (WAV, AIFF, AU). The PCM files they
 * read are left to them, so that such a file gives the same standard PCM format
 * with or without this package, whichever reader the audio system asks first.
 */
final class PlatformAudioFileReaders {
    private static final List<AudioFileReader> READERS = load();

    private PlatformAudioFileReaders() {}

    private static List<AudioFileReader> load() {
        List<AudioFileReader> readers = new ArrayList<>();
        Module platform = AudioFileReader.class.getModule();
        for (AudioFileReader reader : ServiceLoader.load(ModuleLayer.boot(), AudioFileReader.class)) {
            if (reader.getClass().getModule() == platform) {
                readers.add(reader);
            }
        }
        return List.copyOf(readers);
    }

    /** True when one of the runtime's readers reads {@code file}. */
    static boolean read(File file) {
        for (AudioFileReader reader : READERS) {
            try {
                reader.getAudioFileFormat(file);
                return true;
            } catch (Exception notThisOne) {
                // Any failure, of whatever type, only means "not this reader".
            }
        }
        return false;
    }

    /** True when one of the runtime's readers reads a stream that starts with these bytes. */
    static boolean read(byte[] head, int length) {
        for (AudioFileReader reader : READERS) {
            try {
                reader.getAudioFileFormat(new ByteArrayInputStream(head, 0, length));
                return true;
            } catch (Exception notThisOne) {
                // as above
            }
        }
        return false;
    }
}

package com.brindlex.pelquor;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Identifies audio files and streams through the native audio services: the
 * container, the codec and what follows from them (duration, bit rate).
 */
public final class CAAudioFileReader {
    static {
        System.loadLibrary("pelquor");
    }

    /** Bytes read from a stream's start to identify it. */
    public static final int PROBE_SIZE = 65536;

    /** Probes the file named by {@code url}, a complete URL ("file:///..."). */
    public CAAudioFileFormat getAudioFileFormat(String url) throws IOException, UnsupportedAudioFileException {
        return intGetAudioFormat(url);
    }

    public CAAudioFileFormat getAudioFileFormat(File file) throws IOException, UnsupportedAudioFileException {
        return intGetAudioFormat(file.toURI().toASCIIString());
    }

    /**
     * Probes the first bytes of {@code stream}; with mark support the stream is
     * reset to where it was. {@code fileTypeHint} is a four-character container
     * code, 0 for none. Duration and frame rate are -1 when the bytes do not tell.
     */
    public CAAudioFileFormat getAudioFileFormat(InputStream stream, int fileTypeHint)
            throws IOException, UnsupportedAudioFileException {
        boolean marked = stream.markSupported();
        if (marked) {
            stream.mark(PROBE_SIZE);
        }
        byte[] head = new byte[PROBE_SIZE];
        int length;
        try {
            length = stream.readNBytes(head, 0, head.length);
        } finally {
            if (marked) {
                stream.reset();
            }
        }
        return intGetAudioFormat(head, length, fileTypeHint);
    }

    static native CAAudioFileFormat intGetAudioFormat(String url) throws IOException, UnsupportedAudioFileException;

    static native CAAudioFileFormat intGetAudioFormat(byte[] bytes, int length, int fileTypeHint)
            throws IOException, UnsupportedAudioFileException;
}

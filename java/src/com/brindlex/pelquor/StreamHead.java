package com.brindlex.pelquor;

import java.io.IOException;
import java.io.InputStream;
import java.util.Arrays;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Identifies a caller's stream from its first bytes and gives them back: the
 * bytes are read under a mark and the stream is reset to where it was, whatever
 * the outcome. A header that needs more than the first read (a long ID3 tag, the
 * index of a long M4A) gets up to {@link #READ_AHEAD_LIMIT} bytes.
 */
final class StreamHead {
    /** Bytes of the first read. */
    static final int FIRST_READ = 65536;
    /** Bytes read ahead at most, and so the mark's read limit. */
    static final int READ_AHEAD_LIMIT = 1 << 20;

    /** What is done with the bytes; it fails with {@code UnsupportedAudioFileException} when they are not enough. */
    interface Probe<T> {
        T probe(byte[] head, int length) throws UnsupportedAudioFileException, IOException;
    }

    private StreamHead() {}

    /**
     * Runs {@code probe} on the first bytes of {@code stream}, on more of them
     * while it fails and the stream has more, and resets the stream. A stream
     * without mark support is refused before a byte is read.
     */
    static <T> T probe(InputStream stream, Probe<T> probe) throws UnsupportedAudioFileException, IOException {
        if (!stream.markSupported()) {
            throw new IOException("The stream cannot be identified without mark and reset, which it does not support:"
                    + " wrap it in a BufferedInputStream");
        }
        stream.mark(READ_AHEAD_LIMIT);
        try {
            byte[] head = new byte[FIRST_READ];
            int length = stream.readNBytes(head, 0, head.length);
            while (true) {
                try {
                    return probe.probe(head, length);
                } catch (UnsupportedAudioFileException e) {
                    if (length < head.length || head.length >= READ_AHEAD_LIMIT) {
                        throw e;
                    }
                    head = Arrays.copyOf(head, Math.min(head.length * 4, READ_AHEAD_LIMIT));
                    length += stream.readNBytes(head, length, head.length - length);
                }
            }
        } finally {
            stream.reset();
        }
    }
}

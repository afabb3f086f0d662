package com.brindlex.pelquor;

import java.io.IOException;
import java.io.InputStream;
import java.util.Arrays;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Identifies a caller's stream from its first bytes and gives them back: the
 * bytes are read under a mark and the stream is reset to where it was, whatever
 * the outcome. A header that needs more than the first read (the index of a
 * long M4A) gets more, up to {@link #READ_AHEAD_LIMIT} bytes in all; an ID3v2
 * tag in front is read past by its declared size, up to {@link #ID3_LIMIT}
 * bytes. A stream that ends within the read-ahead is handed over whole, so
 * that a layout a stream cannot be parsed in (an index behind the audio) can
 * still be read.
 */
final class StreamHead {
    /** Bytes of the first read. */
    static final int FIRST_READ = 65536;
    /** The largest ID3v2 tag read past. */
    static final int ID3_LIMIT = 16 << 20;
    /** Bytes read ahead at most, and so the mark's read limit: a tag as large as allowed and 1 MiB after it. */
    static final int READ_AHEAD_LIMIT = ID3_LIMIT + (1 << 20);

    private static final int ID3_HEADER_BYTES = 10;

    /** What is done with the bytes; it fails with {@code UnsupportedAudioFileException} when they are not enough. */
    interface Probe<T> {
        /** {@code whole}: the stream ended within these bytes. */
        T probe(byte[] head, int length, boolean whole) throws UnsupportedAudioFileException, IOException;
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
            long tagEnd = id3TagEnd(head, length);
            if (tagEnd > ID3_LIMIT) {
                throw new UnsupportedAudioFileException("The stream starts with an ID3v2 tag of " + tagEnd
                        + " bytes, more than the " + ID3_LIMIT + " this reader reads past in a stream: open it as a"
                        + " file or a file URL");
            }
            if (length == head.length && tagEnd + FIRST_READ > head.length) {
                head = Arrays.copyOf(head, (int) tagEnd + FIRST_READ);
                length += stream.readNBytes(head, length, head.length - length);
            }
            while (true) {
                boolean whole = length < head.length;
                try {
                    return probe.probe(head, length, whole);
                } catch (UnsupportedAudioFileException e) {
                    if (whole || head.length >= READ_AHEAD_LIMIT) {
                        throw e;
                    }
                    head = Arrays.copyOf(head, (int) Math.min(head.length * 4L, READ_AHEAD_LIMIT));
                    length += stream.readNBytes(head, length, head.length - length);
                }
            }
        } finally {
            stream.reset();
        }
    }

    /** Where an ID3v2 tag at the start ends (its header, body and footer), or 0 without one. */
    static long id3TagEnd(byte[] head, int length) {
        if (length < ID3_HEADER_BYTES || head[0] != 'I' || head[1] != 'D' || head[2] != '3') {
            return 0;
        }
        long size = 0;
        for (int i = 6; i < ID3_HEADER_BYTES; i++) {
            if ((head[i] & 0x80) != 0) {
                return 0; // not a syncsafe size: not a tag
            }
            size = (size << 7) | head[i];
        }
        boolean footer = (head[5] & 0x10) != 0;
        return ID3_HEADER_BYTES + size + (footer ? ID3_HEADER_BYTES : 0);
    }
}

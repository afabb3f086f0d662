package com.brindlex.pelquor;

import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * The packets of an audio byte stream (any {@code InputStream}), parsed out of
 * chunks pushed to the native parser. Each refill starts an empty batch and
 * pushes chunks until the parser has handed over at least one packet or the
 * wrapped stream ends. It does not decode: a {@code CACodecInputStream} opened
 * on it does.
 */
public final class CAStreamInputStream extends CANativePeerInputStream {
    /** Bytes read from the wrapped stream per push, by default. */
    public static final int DEFAULT_CHUNK_SIZE = 8192;
    /** Room for the packets of one batch, by default. */
    public static final int DEFAULT_BUFFER_CAPACITY = 65536;

    private static final CAStreamInputStream RELEASER = new CAStreamInputStream();

    private final InputStream source;
    private final byte[] chunk;
    private boolean sourceEnded;
    private boolean packetsSeen;

    /** Parses {@code source}; {@code fileTypeHint} is a four-character container code, 0 for none. */
    public CAStreamInputStream(InputStream source, int fileTypeHint) throws UnsupportedAudioFileException {
        this(source, fileTypeHint, DEFAULT_CHUNK_SIZE, DEFAULT_BUFFER_CAPACITY);
    }

    public CAStreamInputStream(InputStream source, int fileTypeHint, int chunkSize, int bufferCapacity)
            throws UnsupportedAudioFileException {
        super(allocateNativeBuffer(bufferCapacity));
        if (chunkSize <= 0) {
            throw new IllegalArgumentException("chunk size must be positive: " + chunkSize);
        }
        this.source = source;
        this.chunk = new byte[chunkSize];
        setHandle(open(fileTypeHint), RELEASER::close);
    }

    /** Only calls the native close, for records of streams dropped unclosed; it never holds a record. */
    private CAStreamInputStream() {
        super(null);
        this.source = null;
        this.chunk = null;
    }

    /**
     * Pushes chunks until a batch of packets is in the buffer. At the end of the
     * wrapped stream the buffer stays empty. A refill asked for again after the
     * stream ended without a single packet raises {@code EOFException}: a
     * decoding stream that waits for the format would otherwise wait for ever.
     */
    @Override
    protected void fillNativeBuffer() throws IOException, UnsupportedAudioFileException {
        long h = handle();
        if (sourceEnded && !packetsSeen) {
            throw new EOFException("The stream ended before any audio packet");
        }
        nativeBuffer.limit(0);
        while (!nativeBuffer.hasRemaining() && !sourceEnded) {
            int n = source.read(chunk, 0, chunk.length);
            if (n < 0) {
                sourceEnded = true;
            } else {
                fillNativeBuffer(h, chunk, n);
            }
        }
        if (nativeBuffer.hasRemaining()) {
            packetsSeen = true;
        }
    }

    /** Closes the parser and the wrapped stream. */
    @Override
    public void close() throws IOException {
        try {
            super.close();
        } finally {
            source.close();
        }
    }

    native long open(int fileTypeHint) throws UnsupportedAudioFileException;

    native void fillNativeBuffer(long handle, byte[] bytes, int count)
            throws IOException, UnsupportedAudioFileException;

    native void close(long handle) throws IOException;
}

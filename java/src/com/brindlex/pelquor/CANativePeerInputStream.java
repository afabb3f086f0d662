package com.brindlex.pelquor;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * An input stream whose bytes are produced by a native record of the pelquor
 * library. The two halves share one direct buffer, {@link #nativeBuffer}: a
 * native fill writes into its memory and leaves position 0 and the limit at the
 * number of bytes written; this class reads from it and asks for the next fill
 * when it is used up. An empty buffer after a fill is the end of the data.
 *
 * <p>One instance is used by one thread at a time. {@link #close()} releases the
 * native record; afterwards every call that needs it throws {@code IOException}.
 */
public abstract class CANativePeerInputStream extends InputStream {
    static {
        System.loadLibrary("pelquor");
    }

    /** The buffer the native fills write into; direct, set by the subclass before the first fill. */
    protected ByteBuffer nativeBuffer;

    /** Address of the native record; 0 before open and after close. */
    private long handle;

    /** A fill left the buffer empty: reads return -1 until {@link #dataAvailableAgain()}. */
    private boolean atEnd;

    protected CANativePeerInputStream(ByteBuffer nativeBuffer) {
        this.nativeBuffer = nativeBuffer;
    }

    /** A direct buffer of {@code capacity} bytes that holds nothing yet (limit 0). */
    protected static ByteBuffer allocateNativeBuffer(int capacity) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(capacity);
        buffer.limit(0);
        return buffer;
    }

    /** The native record's handle, as the native calls of this stream and of a decoding stream on it take it. */
    protected final long handle() throws IOException {
        if (handle == 0) {
            throw new IOException("Stream is closed");
        }
        return handle;
    }

    protected final void setHandle(long handle) {
        this.handle = handle;
    }

    /** For subclasses that can move back from the end of the data (a seek). */
    protected final void dataAvailableAgain() {
        atEnd = false;
    }

    /**
     * Refills {@link #nativeBuffer} with the next batch of bytes through the
     * subclass's native fill. Also called from native code, by a decoding stream
     * reading from this one: exceptions of the native fill reach it unchanged.
     */
    protected abstract void fillNativeBuffer() throws IOException, UnsupportedAudioFileException;

    /** Releases the native record. */
    protected abstract void closeHandle(long handle) throws IOException;

    /** True when the buffer holds bytes, after one refill when it was empty. */
    private boolean ensureAvailable() throws IOException {
        if (nativeBuffer.hasRemaining()) {
            return true;
        }
        if (atEnd) {
            return false;
        }
        try {
            fillNativeBuffer();
        } catch (UnsupportedAudioFileException e) {
            throw new IOException(e.getMessage(), e);
        }
        atEnd = !nativeBuffer.hasRemaining();
        return !atEnd;
    }

    @Override
    public int read() throws IOException {
        handle();
        return ensureAvailable() ? nativeBuffer.get() & 0xFF : -1;
    }

    @Override
    public int read(byte[] b, int off, int len) throws IOException {
        handle();
        java.util.Objects.checkFromIndexSize(off, len, b.length);
        if (len == 0) {
            return 0;
        }
        if (!ensureAvailable()) {
            return -1;
        }
        int n = Math.min(len, nativeBuffer.remaining());
        nativeBuffer.get(b, off, n);
        return n;
    }

    @Override
    public int available() throws IOException {
        handle();
        return nativeBuffer.remaining();
    }

    @Override
    public void close() throws IOException {
        long h = handle;
        handle = 0;
        if (h != 0) {
            closeHandle(h);
        }
    }
}

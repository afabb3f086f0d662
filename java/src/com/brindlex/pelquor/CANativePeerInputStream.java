package com.brindlex.pelquor;

import java.io.IOException;
import java.io.InputStream;
import java.lang.ref.Cleaner;
import java.nio.ByteBuffer;
import java.util.concurrent.atomic.AtomicLong;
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
 * A stream that becomes unreachable without {@code close()} has its record
 * released by a cleaner thread: the record is taken exactly once, by whichever
 * comes first, so it is never released twice.
 */
public abstract class CANativePeerInputStream extends InputStream {
    static {
        System.loadLibrary("pelquor");
    }

    /** The buffer the native fills write into; direct, set by the subclass before the first fill. */
    protected ByteBuffer nativeBuffer;

    /** Releases the records of streams that were dropped without close(). */
    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * Frees a native record through a subclass's native close. It must not
     * refer to the stream whose record it frees (the cleaner would keep that
     * stream reachable for ever): subclasses call their close on an instance
     * of their own that never held a record.
     */
    protected interface Releaser {
        void release(long handle) throws IOException;
    }

    /**
     * The native record and how to free it, shared by the stream and the
     * cleaner; it holds no reference to the stream.
     */
    private static final class NativeRecord implements Runnable {
        private final AtomicLong handle;
        private final Releaser releaser;

        NativeRecord(long handle, Releaser releaser) {
            this.handle = new AtomicLong(handle);
            this.releaser = releaser;
        }

        long get() {
            return handle.get();
        }

        /** The handle for the one caller that frees it; 0 for every later one. */
        long take() {
            return handle.getAndSet(0);
        }

        /** The cleaner's release: nobody is left to receive a failure. */
        @Override
        public void run() {
            long h = take();
            if (h != 0) {
                try {
                    releaser.release(h);
                } catch (IOException | RuntimeException ignored) {
                    // The record is freed whatever the close reports.
                }
            }
        }
    }

    /** The native record; null before open. */
    private NativeRecord record;
    private Cleaner.Cleanable cleanable;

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
        long h = record == null ? 0 : record.get();
        if (h == 0) {
            throw new IOException("Stream is closed");
        }
        return h;
    }

    /**
     * Takes ownership of the record that the subclass's native open returned;
     * {@code releaser} frees it at {@link #close()}, or when this stream is
     * dropped unclosed.
     */
    protected final void setHandle(long handle, Releaser releaser) {
        if (record != null) {
            throw new IllegalStateException("The stream already has a native record");
        }
        record = new NativeRecord(handle, releaser);
        cleanable = CLEANER.register(this, record);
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
        NativeRecord r = record;
        if (r == null) {
            return;
        }
        long h = r.take();
        try {
            if (h != 0) {
                r.releaser.release(h);
            }
        } finally {
            cleanable.clean(); // deregisters; the record is already taken
        }
    }
}

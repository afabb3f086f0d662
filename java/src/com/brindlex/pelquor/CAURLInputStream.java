package com.brindlex.pelquor;

import java.io.IOException;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * The packets of an audio file, in the file's own format (compressed or PCM),
 * read about 32 KiB of whole packets at a time. It does not decode: a
 * {@code CACodecInputStream} opened on it does.
 */
public final class CAURLInputStream extends CANativePeerInputStream {
    /** Bytes of whole packets read per fill, at most; the buffer must hold them. */
    public static final int READ_SIZE = 32768;

    private static final CAURLInputStream RELEASER = new CAURLInputStream();

    /** Opens the file named by {@code url}, a complete URL ("file:///..."). */
    public CAURLInputStream(String url) throws IOException, UnsupportedAudioFileException {
        this(url, READ_SIZE);
    }

    /** As above with a buffer of {@code bufferCapacity} bytes (it bounds the bytes of a fill). */
    public CAURLInputStream(String url, int bufferCapacity) throws IOException, UnsupportedAudioFileException {
        super(allocateNativeBuffer(bufferCapacity));
        setHandle(open(url), RELEASER::close);
    }

    /** Only calls the native close, for records of streams dropped unclosed; it never holds a record. */
    private CAURLInputStream() {
        super(null);
    }

    /**
     * Moves the place where the next fill reads to the packet that holds the
     * frame at {@code microseconds}. Bytes already in the buffer are dropped.
     */
    public void seek(long microseconds) throws IOException, UnsupportedAudioFileException {
        seek(handle(), microseconds);
        nativeBuffer.limit(0);
        dataAvailableAgain();
    }

    public boolean isSeekable() throws IOException {
        return isSeekable(handle());
    }

    @Override
    protected void fillNativeBuffer() throws IOException {
        fillNativeBuffer(handle());
    }

    native long open(String url) throws IOException, UnsupportedAudioFileException;

    native void fillNativeBuffer(long handle) throws IOException;

    native void seek(long handle, long microseconds) throws IOException, UnsupportedAudioFileException;

    native boolean isSeekable(long handle);

    native void close(long handle) throws IOException;
}

package com.brindlex.pelquor;

/**
 * Test-only native hooks (libpelquor_test_hooks.so, linked against the
 * library): they call the library's plain C exports and read a stream's native
 * record, which Java cannot see otherwise.
 */
final class NativeHooks {
    static {
        System.loadLibrary("pelquor");
        System.loadLibrary("pelquor_test_hooks");
    }

    private NativeHooks() {}

    /** Which raise function: 0 UnsupportedAudioFile, 1 IO, 2 IllegalArgument, 3 FileNotFound. */
    static native void raise(int function, int status, String message);

    /** Raises IllegalStateException("first"), then calls the raise function. */
    static native void raiseWhilePending(int function, int status, String message);

    /** Whether ca_create_url_ref makes a URL of {@code url} (and raises nothing). */
    static native boolean makesURL(String url);

    /**
     * The record behind a stream handle: {firstPacket, nextPacket, bufferSize,
     * magicCookieSize, formatID, packetsPerRead, maxPacketSize, descriptionCount}
     * followed by offset and size of each packet description.
     */
    static native long[] record(long handle);
}

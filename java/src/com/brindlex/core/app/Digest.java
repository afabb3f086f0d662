package com.brindlex.core.app;

/** A salted MD5 digest of a byte array, computed by the native library. */
public final class Digest {
    static {
        System.loadLibrary("kestrune");
    }

    private Digest() {}

    /** Returns the 16-byte MD5 of the library's salt followed by {@code data}. */
    public static native byte[] digest(byte[] data);
}

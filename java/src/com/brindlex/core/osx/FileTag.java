package com.brindlex.core.osx;

/**
 * Resource values of a file (its tags, typed values of the application's own keys, and read-only facts such as
 * its size), read and written by key. The file is given as a file URL string ({@code file:///...}), not a path;
 * characters that may not stand in a URL (a space, letters outside ASCII) are percent-encoded first, so the text
 * of {@code File.toURI()} names the same file as the escaped URL.
 * Nothing here throws: a value that cannot be read is null, and a write that fails changes nothing.
 */
public final class FileTag {
    static {
        System.loadLibrary("kestrune");
    }

    /** The key of a file's tag names, a {@code String[]}. */
    public static final String TAG_NAMES_KEY = "NSURLTagNamesKey";

    private FileTag() {}

    /**
     * An {@link Integer} for a number (booleans as 0 or 1, fractions cut), a {@code String[]} for a list, else null.
     */
    public static native Object getResourceValueForKey(String url, String key);

    public static native void setResourceValueForKey(String url, int value, String key);

    public static native void setResourceValueForKey(String url, String[] values, String key);
}

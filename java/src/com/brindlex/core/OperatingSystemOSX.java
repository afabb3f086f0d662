package com.brindlex.core;

/** Desktop services of the operating system: thread priority and the applications that open a file. */
public final class OperatingSystemOSX {
    static {
        System.loadLibrary("kestrune");
    }

    private OperatingSystemOSX() {}

    /**
     * Sets the priority of the calling thread on the scale 0.0 (lowest) to 1.0; 0.5 and above is the normal
     * priority. A change the process may not make is ignored.
     */
    public static native void setThreadPriority(float priority);

    /**
     * The URLs of the applications that can open the file at {@code url} (a file URL string), the default one first
     * when there are two or more; an empty array when there are none.
     */
    public static native String[] getExternalApplications(String url);

    /**
     * Opens the file at {@code path} with {@code application}: a desktop file ID (with or without ".desktop"), the
     * path of a ".desktop" file, an application's name or command, or the path of an executable. True when the
     * application was started with the file.
     */
    public static native boolean openFileWithApplication(String path, String application);
}

package com.brindlex.morvantik.player;

import java.io.IOException;

/**
 * Plays one media file through the native media player. {@link #open} returns
 * a handle to a loaded, paused player; every other method takes that handle
 * and {@link #close} ends it. A handle of 0 is accepted everywhere and does
 * nothing (reads give false, 0.0 or {@link #NO_TIME}). Times are milliseconds.
 * Handles may be used from several threads; one closed (even while other calls
 * on it are under way) acts as 0 from then on, and is never given again.
 */
public final class AVPlayer {
    /** What {@link #getTime} and {@link #getDuration} return when there is no numeric time. */
    public static final long NO_TIME = Long.MIN_VALUE;

    static {
        System.loadLibrary("morvantik");
    }

    private AVPlayer() {}

    /**
     * Opens a URL (a file URL for a local file) and waits up to about 10
     * seconds until it is ready to play. Characters that may not stand in a
     * URL (a space, letters outside ASCII) are percent-encoded first, so the
     * text of {@code File.toURI()} serves as well as an escaped URL.
     *
     * @return the player handle
     * @throws java.io.FileNotFoundException when the file does not exist
     * @throws IOException "Asset is not playable." when no source handles the URL,
     *     "Failed to load media." when loading did not finish in time, or the
     *     player's reason for another failure
     */
    public static native long open(String url) throws IOException;

    /** Starts or resumes playback. */
    public static native void start(long player);

    /** Pauses; the position stays where it is. */
    public static native void stop(long player);

    /** Moves to the start without changing whether it plays. */
    public static native void reset(long player);

    /** True while the player plays; false once paused or at the end of the media. */
    public static native boolean isPlaying(long player);

    public static native void setMuted(long player, boolean muted);

    public static native boolean isMuted(long player);

    /**
     * The player's volume, a linear factor (1.0 plays the media as it is). The
     * player keeps it within [0, 10]: a value outside becomes the nearest end,
     * NaN is ignored.
     */
    public static native void setVolume(long player, float volume);

    public static native float getVolume(long player);

    /**
     * Seeks to a position, clamped to [0, duration] when the duration is known;
     * returns at once. When the source cannot seek (an HTTP server without byte
     * ranges), the first seek restarts the media from the beginning and later
     * ones are ignored; {@link #getTime} says where it plays.
     */
    public static native void setTime(long player, long milliseconds);

    /** The position in milliseconds, or {@link #NO_TIME}. */
    public static native long getTime(long player);

    /**
     * The duration in milliseconds, or {@link #NO_TIME} when it is not known (live streams). A local MP3 without
     * a frame-count header has the count of its frames from the start.
     */
    public static native long getDuration(long player);

    /**
     * Ends the handle at once. Calls on it still under way on other threads finish on the player, which goes
     * when the last of them returns; later calls act as for 0.
     */
    public static native void close(long player);
}

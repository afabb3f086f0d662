package com.brindlex.core.osx;

/**
 * Process activities: work in progress declared to the system, so that it does not idle into sleep meanwhile. Begin
 * one with {@link #nativeBeginActivityWithOptions} and end it once with {@link #nativeEndActivity}; the handle is
 * dead afterwards. A desktop without the services behind an option still gives a handle.
 */
public final class ProcessInfo {
    static {
        System.loadLibrary("kestrune");
    }

    /** Keeps the display from idling into sleep. */
    public static final long ACTIVITY_IDLE_DISPLAY_SLEEP_DISABLED = 1L << 40;
    /** Keeps the system from idling into sleep. */
    public static final long ACTIVITY_IDLE_SYSTEM_SLEEP_DISABLED = 1L << 20;
    public static final long ACTIVITY_SUDDEN_TERMINATION_DISABLED = 1L << 14;
    public static final long ACTIVITY_AUTOMATIC_TERMINATION_DISABLED = 1L << 15;
    /** Work the user asked for; includes keeping the system awake. */
    public static final long ACTIVITY_USER_INITIATED = 0x00FFFFFFL | ACTIVITY_IDLE_SYSTEM_SLEEP_DISABLED;
    public static final long ACTIVITY_USER_INITIATED_ALLOWING_IDLE_SYSTEM_SLEEP =
            ACTIVITY_USER_INITIATED & ~ACTIVITY_IDLE_SYSTEM_SLEEP_DISABLED;
    public static final long ACTIVITY_BACKGROUND = 0x000000FFL;
    public static final long ACTIVITY_LATENCY_CRITICAL = 0xFF00000000L;

    private ProcessInfo() {}

    /** Begins an activity with the given options and reason; returns its handle. */
    public static native long nativeBeginActivityWithOptions(long options, String reason);

    /** Ends the activity of a handle from {@link #nativeBeginActivityWithOptions}. */
    public static native void nativeEndActivity(long handle);
}

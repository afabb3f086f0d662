package com.brindlex.core.osx;

/** Posts user notifications to the desktop's notification centre. */
public final class UserNotificationCenter {
    static {
        System.loadLibrary("kestrune");
    }

    private UserNotificationCenter() {}

    /**
     * Delivers a notification and returns without waiting for it to be shown. Any string may be
     * null (no title, no text, no sound). {@code subtitle} is accepted and has no effect.
     */
    public static native void nativeDeliverNotification(
            String title, String subtitle, String informativeText, String soundName);
}

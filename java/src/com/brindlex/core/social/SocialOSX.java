package com.brindlex.core.social;

/**
 * Sharing a text through one of the desktop's sharing services: 0 posts on Twitter, 1 posts on
 * Facebook, 2 composes an e-mail. Any other number is no service.
 */
public final class SocialOSX {
    static {
        System.loadLibrary("kestrune");
    }

    private SocialOSX() {}

    /** Whether the service can be used at all on this desktop. */
    public static native boolean isConfigured(int service);

    /**
     * Whether the service can take the text: false for a text too long for the desktop to hand over
     * (a mail of about 128,000 bytes once written as a mailto: address; 20,000 characters always fit).
     */
    public static native boolean canShare(int service, String text);

    /**
     * Hands the text to the service, which shows its own sharing interface. Throws a
     * RuntimeException naming the desktop's failure when the text cannot be handed over (too long),
     * or the service cannot be started or says it failed to open.
     */
    public static native void share(int service, String text);
}

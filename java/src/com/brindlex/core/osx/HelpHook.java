package com.brindlex.core.osx;

/** The application's help. */
public final class HelpHook {
    static {
        System.loadLibrary("kestrune");
    }

    private HelpHook() {}

    /**
     * Opens the help book of the application bundle (the folder its Info.plist names under CFBundleHelpBookFolder)
     * with the desktop's default handler. Returns at once; the help opens later, and not at all when the application
     * has none.
     */
    public static native void showHelp();
}

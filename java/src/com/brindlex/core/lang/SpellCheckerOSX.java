package com.brindlex.core.lang;

/**
 * Spell checking through the desktop's process-wide spell checker. Offsets and lengths count UTF-16
 * units of the Java string.
 */
public final class SpellCheckerOSX {
    static {
        System.loadLibrary("kestrune");
    }

    private SpellCheckerOSX() {}

    /**
     * Finds the first misspelt word that starts at or after {@code start}. Returns {location,
     * length}, or {-1, 0} when every word from there on is spelt correctly. The language (null: the
     * checker's current one) applies to this call only.
     */
    public static native int[] nativeCheck(String text, int start, String language);

    /**
     * Suggested spellings for the word at {@code location, length}, best first; empty when there
     * are none. The language (null: none) also becomes the checker's current language.
     */
    public static native String[] nativeGuesses(String text, int location, int length, String language);
}

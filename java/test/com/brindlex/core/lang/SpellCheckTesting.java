package com.brindlex.core.lang;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.AfterEach;

/** What the spell checking tests share: English as the checker's language after each test, and a checked call. */
abstract class SpellCheckTesting {
    /** A musical note outside the BMP: two UTF-16 units, no letter. */
    static final String NOTE = new String(Character.toChars(0x1F3B5));

    @AfterEach
    void backToEnglish() {
        SpellCheckerOSX.nativeGuesses("x", 0, 1, "en_US");
    }

    static int[] check(String text, int start, String language) {
        int[] range = SpellCheckerOSX.nativeCheck(text, start, language);
        assertEquals(2, range.length);
        return range;
    }
}

package com.brindlex.core.lang;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Runs against Debian's en_US, de_DE and et_EE (ISO-8859-15) dictionaries, plus the test
 * dictionary "qaa" on DICPATH whose words hold a character outside the BMP (U+10437).
 */
class SpellCheckerOSXTest {
    private static final String DESERET = new String(Character.toChars(0x10437));
    private static final String NOTE = new String(Character.toChars(0x1F3B5));
    private static final String GERMAN = "Das Wetter ist heute schön";

    @AfterEach
    void backToEnglish() {
        SpellCheckerOSX.nativeGuesses("x", 0, 1, "en_US");
    }

    private static int[] check(String text, int start, String language) {
        int[] range = SpellCheckerOSX.nativeCheck(text, start, language);
        assertEquals(2, range.length);
        return range;
    }

    @ParameterizedTest(name = "[{index}] \"{0}\" from {1}")
    @CsvSource(
            delimiter = '|',
            value = {
                "The quick brown fox jumps over the lazy dog. | 0 | -1 | 0",
                "Visit https://exmaple.org/wrod or mial@exmaple.org, 42 mp3! | 0 | -1 | 0",
                "The qiuck brown fox | 0 | 4 | 5",
                "The qiuck brown fxo | 5 | 16 | 3",
                "The qiuck brown fox | 5 | -1 | 0",
                "The qiuck brown fox | 19 | -1 | 0",
                "'' | 0 | -1 | 0",
            })
    void findsTheFirstMisspeltWordAtOrAfterTheStart(String text, int start, int location, int length) {
        assertArrayEquals(new int[] {location, length}, check(text, start, "en_US"));
    }

    @Test
    void aCharacterOutsideTheBmpCountsTwoUnits() {
        assertArrayEquals(new int[] {4, 5}, check("The qiuck", 0, "en_US"));
        assertArrayEquals(new int[] {6, 5}, check("The" + NOTE + " qiuck", 0, "en_US"));
        assertArrayEquals(new int[] {6, 5}, check(NOTE + " is qiuck", 0, "en_US"));
    }

    @Test
    void guessesComeBestFirstAndKeepCharactersOutsideTheBmp() {
        String[] english = SpellCheckerOSX.nativeGuesses("I recieve it", 2, 7, "en_US");
        assertTrue(english.length > 0);
        assertEquals("receive", english[0]);

        String misspelt = "claf" + DESERET;
        assertArrayEquals(new int[] {0, 6}, check(misspelt, 0, "qaa"));
        assertArrayEquals(new String[] {"clef" + DESERET}, SpellCheckerOSX.nativeGuesses(misspelt, 0, 6, "qaa"));
        assertArrayEquals(new int[] {-1, 0}, check("clef" + DESERET, 0, "qaa"));
    }

    @Test
    void guessesSetTheCheckersLanguageAndChecksDoNot() {
        SpellCheckerOSX.nativeGuesses("Wettre", 0, 6, "en_US");
        assertArrayEquals(new int[] {-1, 0}, check(GERMAN, 0, "de_DE"));
        assertEquals(0, check(GERMAN, 0, null)[0], "a language for one check leaves English in force");

        String[] german = SpellCheckerOSX.nativeGuesses("Wettre", 0, 6, "de-AT");
        assertTrue(List.of(german).contains("Wetter"), List.of(german).toString());
        assertArrayEquals(new int[] {-1, 0}, check(GERMAN, 0, null), "German is now the checker's language");
        assertArrayEquals(new int[] {-1, 0}, check(GERMAN, 0, "no-such-language"));
    }

    @Test
    void aNullLanguageIsAccepted() {
        assertArrayEquals(new int[] {4, 5}, check("The qiuck fox", 0, null));
        String[] guesses = SpellCheckerOSX.nativeGuesses("The qiuck fox", 4, 5, null);
        assertTrue(List.of(guesses).contains("quick"), List.of(guesses).toString());
        assertArrayEquals(new String[0], SpellCheckerOSX.nativeGuesses("!!!", 0, 3, null));
    }

    @Test
    void aDictionaryInALegacyEncodingSpeaksUnicode() {
        String estonian = "šokolaad ja žürii";
        assertArrayEquals(new int[] {-1, 0}, check(estonian, 0, "et_EE"));
        assertArrayEquals(new int[] {-1, 0}, check(estonian, 0, "et"));
        assertArrayEquals(new int[] {0, 9}, check("šokolaaad", 0, "et"));
        String[] guesses = SpellCheckerOSX.nativeGuesses("šokolaaad", 0, 9, "et");
        assertEquals("šokolaad", guesses[0]);
    }

    @Test
    void aTenThousandCharacterTokenIsOneMisspeltWordWithoutGuesses() {
        String token = "a".repeat(10_000);
        String text = "fine " + token + " words";
        assertArrayEquals(new int[] {5, 10_000}, check(text, 0, "en_US"));
        assertArrayEquals(new String[0], SpellCheckerOSX.nativeGuesses(text, 5, 10_000, "en_US"));
        assertArrayEquals(new int[] {-1, 0}, check(text, 6, "en_US"));
    }

    @Test
    void rangesOutsideTheTextAndNullTextsGiveNothing() {
        assertArrayEquals(new int[] {-1, 0}, check("qiuck", 99, "en_US"));
        assertArrayEquals(new int[] {-1, 0}, check("qiuck", -1, "en_US"));
        assertArrayEquals(new String[0], SpellCheckerOSX.nativeGuesses("qiuck", 3, 9, "en_US"));
        assertArrayEquals(new String[0], SpellCheckerOSX.nativeGuesses("qiuck", -1, 2, "en_US"));
        // A null text is an empty one.
        assertArrayEquals(new int[] {-1, 0}, check(null, 0, "en_US"));
        assertArrayEquals(new String[0], SpellCheckerOSX.nativeGuesses(null, 0, 0, "en_US"));
    }

    @Test
    void threadsCheckAtOnce() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(6);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 6; t++) {
                final boolean german = t % 2 == 0;
                results.add(pool.submit(() -> {
                    for (int i = 0; i < 200; i++) {
                        int[] range = german ? check(GERMAN + " Fehlr", 0, "de_DE") : check("The qiuck fox", 0, "en_US");
                        if (range[0] != (german ? 27 : 4)) return false;
                    }
                    return true;
                }));
            }
            for (Future<Boolean> result : results) {
                assertTrue(result.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }
}

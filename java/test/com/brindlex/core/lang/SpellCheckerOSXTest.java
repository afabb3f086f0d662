package com.brindlex.core.lang;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Runs against Debian's en_US, de_DE and et_EE (ISO-8859-15) dictionaries, plus the test
 * dictionary "qaa" on DICPATH whose words hold a character outside the BMP (U+10437).
 */
class SpellCheckerOSXTest extends SpellCheckTesting {
    private static final String DESERET = new String(Character.toChars(0x10437));
    private static final String GERMAN = "Das Wetter ist heute schön";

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

    /** Every misspelt word of the text, each with its guesses: "word@location+length: guess, guess". */
    private static List<String> misspeltWithGuesses(String text, String language) {
        List<String> found = new ArrayList<>();
        for (int start = 0;;) {
            int[] range = check(text, start, language);
            if (range[0] < 0) {
                return found;
            }
            String[] guesses = SpellCheckerOSX.nativeGuesses(text, range[0], range[1], language);
            found.add(text.substring(range[0], range[0] + range[1]) + "@" + range[0] + "+" + range[1] + ": "
                    + String.join(", ", guesses));
            start = range[0] + range[1];
        }
    }

    @Test
    void sixteenThreadsGetWhatOneThreadGets() throws Exception {
        String[][] requests = {
            {"The qiuck brown fox jumps ovre the lazy dog and wnats to recieve " + NOTE + " a definately new hat",
                "en_US"},
            {GERMAN + ", aber der Wnid ist klat und die Sonne schient", "de_DE"},
            {"music claf" + DESERET + " " + DESERET + "mucis", "qaa"},
        };
        List<List<String>> expected = new ArrayList<>();
        for (String[] request : requests) {
            expected.add(misspeltWithGuesses(request[0], request[1]));
            assertTrue(expected.get(expected.size() - 1).size() >= 2, expected.toString());
        }
        ExecutorService pool = Executors.newFixedThreadPool(16);
        try {
            List<Future<List<String>>> results = new ArrayList<>();
            for (int t = 0; t < 16; t++) {
                final int first = t;
                results.add(pool.submit(() -> {
                    List<String> mismatches = new ArrayList<>();
                    for (int round = 0; round < 6; round++) {
                        int r = (first + round) % requests.length;
                        List<String> got = misspeltWithGuesses(requests[r][0], requests[r][1]);
                        if (!got.equals(expected.get(r))) {
                            mismatches.add(requests[r][1] + ": " + got);
                        }
                    }
                    return mismatches;
                }));
            }
            for (Future<List<String>> result : results) {
                assertEquals(List.of(), result.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }
}

package com.brindlex.core.lang;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Texts as people write them in German, French, Spanish and English, against Debian's hunspell-de-de,
 * hunspell-fr, hunspell-es and hunspell-en-us: ß, ligatures, apostrophes and elisions, compounds, decomposed
 * accents, French spacing, other scripts and characters outside the BMP. Ranges and guesses are in UTF-16 units
 * as Java counts them. With {@code LAYER_GERMAN_ENCODING} set (with-latin1-german), "de_DE" is a copy of the
 * German dictionary in that legacy encoding, and every German answer must be the same.
 */
class SpellCheckerLanguagesTest extends SpellCheckTesting {
    private static final String CLEF = new String(Character.toChars(0x1D11E));
    private static final String NNBSP = "\u202F";

    @Test
    void theGermanDictionaryIsInTheEncodingAskedFor() throws IOException {
        String expected = System.getenv().getOrDefault("LAYER_GERMAN_ENCODING", "UTF-8");
        Path affix = Path.of("/usr/share/hunspell/de_DE.aff");
        String dicpath = System.getenv("DICPATH");
        if (dicpath != null) {
            for (String folder : dicpath.split(":")) {
                if (Files.isRegularFile(Path.of(folder, "de_DE.aff"))) {
                    affix = Path.of(folder, "de_DE.aff");
                    break;
                }
            }
        }
        List<String> lines = Files.readAllLines(affix, StandardCharsets.ISO_8859_1);
        assertTrue(lines.contains("SET " + expected), affix + " does not declare " + expected);
    }

    static Stream<Arguments> texts() {
        return Stream.of(
                // language, text, location and length of the first misspelt word (-1, 0: none)
                Arguments.of("de_DE", "Die Straße ist groß, GRÜSSE, STRASSE", -1, 0),
                Arguments.of("de_DE", "Die Donaudampfschifffahrtsgesellschaft hat einen Haustürschlüssel", -1, 0),
                Arguments.of("de_DE", "Wir \uFB01nden es scho\u0308n, usw. z.B. so", -1, 0),
                // The German dictionary lists no word with an apostrophe: both apostrophes give one range.
                Arguments.of("de_DE", "Das geht's", 4, 6),
                Arguments.of("de_DE", "Das geht’s", 4, 6),
                Arguments.of("de_DE", "Die Donaudampfschiffahrtsgesellschaft", 4, 33),
                Arguments.of("de_DE", CLEF + " Noten und Hausttür", 13, 8),
                Arguments.of("de_DE", "Grüße aus Москва", 10, 6),
                Arguments.of("de_DE", "東京 ist groß und " + NOTE + " Strase", 19, 6),
                Arguments.of("fr", "«" + NNBSP + "l’homme" + NNBSP + "» et l'homme, aujourd’hui qu'il \uFB01nit son"
                        + " œuvre" + NNBSP + "!", -1, 0),
                Arguments.of("fr", "Le cœur de la cafe\u0301, c.-à-d. l’été", -1, 0),
                Arguments.of("fr", "«" + NNBSP + "l'hoomme" + NNBSP + "»", 2, 8),
                Arguments.of("fr", NOTE + " Le coeur", 6, 5),
                Arguments.of("es_ES", "El niño y la cigüeña cantan una canción. ¿Qué tal?", -1, 0),
                Arguments.of("es_ES", "El nin\u0303o y el \uFB01n", -1, 0),
                Arguments.of("es_ES", NOTE + NOTE + " una cancion", 9, 7),
                Arguments.of("en_US", "Don’t find it odd, don't, e.g. etc. or fine.", -1, 0),
                Arguments.of("en_US", NOTE + " The \uFB01ne qiuck.", 11, 5));
    }

    @ParameterizedTest(name = "[{index}] {0}: {1}")
    @MethodSource("texts")
    void theFirstMisspeltWordIsFoundInUtf16Units(String language, String text, int location, int length) {
        assertArrayEquals(new int[] {location, length}, check(text, 0, language));
        if (location >= 0) {
            assertArrayEquals(new int[] {-1, 0}, check(text, location + length, language), "nothing after it");
        }
    }

    static Stream<Arguments> misspelt() {
        return Stream.of(
                // language, text, a guess that must be among those for its first misspelt word
                Arguments.of("de_DE", CLEF + " Noten und Hausttür", "Haustür"),
                Arguments.of("de_DE", "Ein Fuß und die Strase", "Straße"),
                Arguments.of("fr", "«" + NNBSP + "l'hoomme" + NNBSP + "»", "l’homme"),
                Arguments.of("fr", NOTE + " Le coeur", "cœur"),
                Arguments.of("es_ES", NOTE + NOTE + " una cancion", "canción"),
                Arguments.of("en_US", NOTE + " The qiuck one", "quick"));
    }

    /** The guess put in place of the range makes the text right, so both sides count the same units. */
    @ParameterizedTest(name = "[{index}] {0}: {1}")
    @MethodSource("misspelt")
    void aGuessInPlaceOfTheRangeMakesTheTextRight(String language, String text, String guess) {
        int[] range = check(text, 0, language);
        assertTrue(range[0] >= 0, "nothing misspelt");
        List<String> guesses = List.of(SpellCheckerOSX.nativeGuesses(text, range[0], range[1], language));
        assertTrue(guesses.contains(guess), guesses.toString());
        String corrected = text.substring(0, range[0]) + guess + text.substring(range[0] + range[1]);
        assertArrayEquals(new int[] {-1, 0}, check(corrected, 0, language), corrected);
    }

    @Test
    void walkingAMixedTextFindsEveryMisspeltWordOnce() {
        String text = CLEF + " Die Strase nach Москва, " + NOTE + " ein Haus mit Gartne und \uFB01nden";
        List<String> found = new ArrayList<>();
        for (int start = 0;;) {
            int[] range = check(text, start, "de_DE");
            if (range[0] < 0) break;
            found.add(text.substring(range[0], range[0] + range[1]) + "@" + range[0]);
            start = range[0] + range[1];
        }
        assertEquals(List.of("Strase@7", "Москва@19", "Gartne@43"), found);
    }

    @Test
    void guessesSetTheLanguageOfLaterChecks() {
        String french = "aujourd’hui l'homme";
        assertEquals(0, check(french, 0, null)[0], "English is the language first");
        SpellCheckerOSX.nativeGuesses("homme", 0, 5, "fr");
        assertArrayEquals(new int[] {-1, 0}, check(french, 0, null));
        SpellCheckerOSX.nativeGuesses("Straße", 0, 6, "de");
        assertArrayEquals(new int[] {-1, 0}, check("Grüße aus der Straße", 0, null));
        SpellCheckerOSX.nativeGuesses("niño", 0, 4, "es");
        assertArrayEquals(new int[] {-1, 0}, check("El niño y la canción", 0, null));
    }
}

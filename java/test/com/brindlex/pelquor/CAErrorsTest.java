package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.stream.Stream;
import javax.sound.sampled.UnsupportedAudioFileException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class CAErrorsTest {
    static final int UNSUPPORTED = 0, IO = 1, ILLEGAL_ARGUMENT = 2, FILE_NOT_FOUND = 3;

    static Stream<Arguments> statusTexts() {
        return Stream.of(
                Arguments.of(0x7768743F, "Failed to open audio file (wht?)"),
                Arguments.of(1, "Failed to open audio file ()"),
                Arguments.of(0x00FFFFFF, "Failed to open audio file ()"),
                Arguments.of(0x41004243, "Failed to open audio file (A)"),
                Arguments.of(0x70747933, "Failed to open audio file (pty3)"));
    }

    @ParameterizedTest(name = "status {0}")
    @MethodSource("statusTexts")
    void messageCarriesTheStatusCodeText(int status, String expected) {
        Exception e = assertThrows(Exception.class, () -> NativeHooks.raise(UNSUPPORTED, status,
                "Failed to open audio file"));
        assertEquals(UnsupportedAudioFileException.class, e.getClass());
        assertEquals(expected, e.getMessage());
    }

    @Test
    void statusMinusOneGivesFourNonAsciiBytesInTheParentheses() {
        Exception e = assertThrows(IOException.class, () -> NativeHooks.raise(IO, -1, "Failed"));
        String message = e.getMessage();
        assertTrue(message.startsWith("Failed ("), message);
        assertTrue(message.endsWith(")"), message);
        String code = message.substring("Failed (".length(), message.length() - 1);
        assertFalse(code.isEmpty());
        assertTrue(code.chars().allMatch(c -> c > 0x7F), "code text of 0xFFFFFFFF: " + code);
    }

    static Stream<Arguments> classes() {
        return Stream.of(
                Arguments.of(UNSUPPORTED, UnsupportedAudioFileException.class, "m (wht?)"),
                Arguments.of(IO, IOException.class, "m (wht?)"),
                Arguments.of(ILLEGAL_ARGUMENT, IllegalArgumentException.class, "m (wht?)"),
                Arguments.of(FILE_NOT_FOUND, FileNotFoundException.class, "m"));
    }

    @ParameterizedTest(name = "function {0}")
    @MethodSource("classes")
    void eachFunctionRaisesItsClass(int function, Class<?> expectedClass, String expectedMessage) {
        Exception e = assertThrows(Exception.class, () -> NativeHooks.raise(function, 0x7768743F, "m"));
        assertEquals(expectedClass, e.getClass());
        assertEquals(expectedMessage, e.getMessage());
    }

    @ParameterizedTest(name = "function {0}")
    @ValueSource(ints = {UNSUPPORTED, IO, ILLEGAL_ARGUMENT, FILE_NOT_FOUND})
    void statusZeroRaisesNothing(int function) {
        NativeHooks.raise(function, 0, "never seen");
    }

    @ParameterizedTest(name = "function {0}")
    @ValueSource(ints = {UNSUPPORTED, IO, ILLEGAL_ARGUMENT, FILE_NOT_FOUND})
    void aPendingExceptionIsKept(int function) {
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> NativeHooks.raiseWhilePending(function, 0x7768743F, "second"));
        assertEquals("first", e.getMessage());
    }

    @Test
    void fileNotFoundKeepsTheURLAsItsMessage() {
        String url = "file:///no/such/f%C3%BCle.wav";
        Exception e = assertThrows(FileNotFoundException.class, () -> NativeHooks.raise(FILE_NOT_FOUND, -43, url));
        assertEquals(url, e.getMessage());
    }

    @Test
    void urlsAreMadeOnlyFromCompleteURLs() {
        assertTrue(NativeHooks.makesURL("file:///tmp/a.wav"));
        assertTrue(NativeHooks.makesURL("file:///tmp/with%20space.wav"));
        assertTrue(NativeHooks.makesURL("http://example.org/a.mp3"));
        for (String notURL : new String[] {"/tmp/a.wav", "a.wav", "", "file:///tmp/a b.wav", "file:///bad%zz",
                "://x", "\u00e4:/x"}) {
            assertFalse(NativeHooks.makesURL(notURL), notURL);
        }
        assertFalse(NativeHooks.makesURL(null));
    }
}

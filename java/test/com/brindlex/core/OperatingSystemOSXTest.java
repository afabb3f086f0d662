package com.brindlex.core;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.FileUrls;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Runs in a private desktop (temporary XDG folders): the stand-in applications, content types and associations are
 * written here before the library first looks at them. Each stand-in records the arguments it was started with.
 */
class OperatingSystemOSXTest {
    private static final Path DATA = Path.of(System.getenv("XDG_DATA_HOME"));
    private static final Path CONFIG = Path.of(System.getenv("XDG_CONFIG_HOME"));
    private static final Path OPENED = Path.of(System.getenv("XDG_RUNTIME_DIR"), "opened");
    private static final Path APPLICATIONS = DATA.resolve("applications");
    private static final Path RECORDER = DATA.resolve("record-arguments");
    private static Path files;

    @BeforeAll
    static void writeTheDesktop() throws IOException {
        Files.createDirectories(OPENED);
        Files.createDirectories(APPLICATIONS);
        Files.createDirectories(DATA.resolve("mime"));
        Files.writeString(RECORDER, "#!/bin/sh\n"
                + "out=$(mktemp \"$XDG_RUNTIME_DIR/opened/call-XXXXXX.tmp\")\n"
                + "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >\"$out\"\n"
                + "mv \"$out\" \"${out%.tmp}\"\n");
        Files.setPosixFilePermissions(RECORDER, PosixFilePermissions.fromString("rwxr-xr-x"));
        desktopFile("alpha.desktop", "Alpha Player", "alpha");
        desktopFile("beta.desktop", "Beta Editor", "beta");
        desktopFile("gamma.desktop", "Gamma", "gamma");

        StringBuilder globs = new StringBuilder("# Glob file\n");
        for (int i = 1; i <= 6; i++) {
            globs.append("50:application/x-case").append(i).append(":*.case").append(i).append('\n');
        }
        Files.writeString(DATA.resolve("mime/globs2"), globs);
        Files.writeString(CONFIG.resolve("mimeapps.list"), String.join("\n",
                "[Added Associations]",
                "application/x-case1=alpha.desktop;beta.desktop;",
                "application/x-case2=alpha.desktop;beta.desktop;",
                "application/x-case3=alpha.desktop;",
                "application/x-case5=beta.desktop;alpha.desktop;",
                "application/x-case6=alpha.desktop;",
                "x-scheme-handler/x-case-scheme=beta.desktop;",
                "",
                "[Default Applications]",
                "application/x-case1=beta.desktop",
                "application/x-case2=gamma.desktop",
                "application/x-case3=gamma.desktop",
                "application/x-case4=gamma.desktop",
                "application/x-case6=alpha.desktop",
                ""));
        files = Files.createDirectories(DATA.resolve("files"));
        for (int i = 1; i <= 6; i++) Files.writeString(files.resolve("song.case" + i), "content " + i);
    }

    private static void desktopFile(String id, String name, String label) throws IOException {
        Files.writeString(APPLICATIONS.resolve(id), String.join("\n",
                "[Desktop Entry]", "Type=Application", "Name=" + name,
                "Exec=" + RECORDER + " " + label + " %f", ""));
    }

    private static String app(String id) {
        return "file://" + APPLICATIONS.resolve(id);  // the test folders' paths need no escapes
    }

    static Stream<Arguments> lists() {
        return Stream.of(
                Arguments.of("default second", "song.case1", List.of("beta", "alpha")),
                Arguments.of("default missing from two candidates", "song.case2", List.of("gamma", "alpha", "beta")),
                Arguments.of("one candidate, another default", "song.case3", List.of("alpha")),
                Arguments.of("no candidate, a default", "song.case4", List.of()),
                Arguments.of("two candidates, no default", "song.case5", List.of("beta", "alpha")),
                Arguments.of("the default is the only candidate", "song.case6", List.of("alpha")),
                Arguments.of("a file no application opens", "unknown.nothing", List.of()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("lists")
    void theDefaultApplicationComesFirst(String name, String file, List<String> expected) {
        String[] urls = OperatingSystemOSX.getExternalApplications(files.resolve(file).toUri().toASCIIString());
        assertArrayEquals(expected.stream().map(id -> app(id + ".desktop")).toArray(String[]::new), urls,
                Arrays.toString(urls));
    }

    @ParameterizedTest
    @MethodSource("com.brindlex.testing.FileUrls#awkwardNames")
    void everyFormOfAFilesUrlFindsItsApplications(String name) throws IOException {
        Path file = Files.writeString(files.resolve(name + ".case1"), "content");
        String[] expected = {app("beta.desktop"), app("alpha.desktop")};
        for (String url : FileUrls.forms(file)) {
            assertArrayEquals(expected, OperatingSystemOSX.getExternalApplications(url), url);
        }
    }

    @Test
    void otherUrlsAskForTheirSchemesHandlerAndNonUrlsGetNothing() {
        assertArrayEquals(new String[] {app("beta.desktop")},
                OperatingSystemOSX.getExternalApplications("x-case-scheme://anything/here"));
        assertArrayEquals(new String[0], OperatingSystemOSX.getExternalApplications("no scheme here"));
    }

    /** Waits for the next call a stand-in recorded, and returns its arguments. */
    private static List<String> nextRecordedCall() throws Exception {
        long deadline = System.nanoTime() + 20_000_000_000L;
        while (System.nanoTime() < deadline) {
            try (Stream<Path> calls = Files.list(OPENED)) {
                Path call = calls.filter(p -> !p.toString().endsWith(".tmp")).findFirst().orElse(null);
                if (call != null) {
                    String text = new String(Files.readAllBytes(call), StandardCharsets.UTF_8);
                    Files.delete(call);
                    return text.isEmpty() ? List.of() : List.of(text.substring(0, text.length() - 1).split("\0", -1));
                }
            }
            Thread.sleep(20);
        }
        throw new AssertionError("the application was not started");
    }

    static Stream<Arguments> applications() {
        return Stream.of(
                Arguments.of("alpha", "alpha"),
                Arguments.of("beta.desktop", "beta"),
                Arguments.of(APPLICATIONS.resolve("gamma.desktop").toString(), "gamma"),
                Arguments.of("Alpha Player", "alpha"),
                Arguments.of("beta editor", "beta"),
                Arguments.of(RECORDER.toString(), null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("applications")
    void opensTheFileWithTheApplicationGivenEachWay(String application, String label) throws Exception {
        Path file = files.resolve("song.case1");
        assertTrue(OperatingSystemOSX.openFileWithApplication(file.toString(), application));
        List<String> expected = label == null ? List.of(file.toString()) : List.of(label, file.toString());
        assertEquals(expected, nextRecordedCall());
    }

    @Test
    void aPathIsOneArgumentAndRunsNothing() throws Exception {
        String marker = "ran-from-a-path";
        Path odd = Files.writeString(files.resolve("it's a \"take\" $(touch " + marker + ") ; `touch " + marker
                + "` %f 100%.case1"), "x");
        for (String application : List.of("alpha", RECORDER.toString())) {
            assertTrue(OperatingSystemOSX.openFileWithApplication(odd.toString(), application));
            List<String> call = nextRecordedCall();
            assertEquals(odd.toString(), call.get(call.size() - 1));
        }
        assertFalse(Files.exists(Path.of(marker)) || Files.exists(files.resolve(marker)));
    }

    @Test
    void unknownApplicationsAndMissingFilesAreNotOpened() throws Exception {
        Path file = files.resolve("song.case1");
        for (String application : List.of("no-such-app", "No Such Player", "/nonexistent/app.desktop",
                "/nonexistent/program", files.resolve("song.case2").toString(), "")) {
            assertFalse(OperatingSystemOSX.openFileWithApplication(file.toString(), application), application);
        }
        assertFalse(OperatingSystemOSX.openFileWithApplication(files.resolve("missing.case1").toString(), "alpha"));
        Thread.sleep(200);
        try (Stream<Path> calls = Files.list(OPENED)) {
            assertEquals(0, calls.count(), "nothing was started");
        }
    }
}

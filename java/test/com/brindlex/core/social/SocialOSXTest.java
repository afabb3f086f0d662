package com.brindlex.core.social;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Runs with stand-in xdg-email and xdg-open first on the PATH (see CMakeLists.txt). */
class SocialOSXTest {
    private static final Path STAND_INS = Path.of(System.getenv("SHARING_STAND_IN_DIR"));
    private static final Path RECORDS = Path.of(System.getenv("SHARING_RECORD_DIR"));
    private static final String AWKWARD =
            "a & b ? c = d % e \" f ' g\nh $(touch /tmp/shared) `id` ; | > caf\u00e9 \u65e5\u672c \uD83C\uDFB5";

    @BeforeEach
    void clearRecords() throws IOException {
        try (Stream<Path> files = Files.list(RECORDS)) {
            for (Path file : files.toList()) {
                Files.delete(file);
            }
        }
    }

    private static List<Path> recordFiles() throws IOException {
        try (Stream<Path> files = Files.list(RECORDS)) {
            return files.filter(p -> p.getFileName().toString().startsWith("call.")).sorted().toList();
        }
    }

    /** The argument vector of the next call of a stand-in. */
    private static List<String> awaitCall() throws Exception {
        for (int i = 0; i < 1000 && recordFiles().isEmpty(); i++) {
            Thread.sleep(10);
        }
        List<Path> files = recordFiles();
        assertEquals(1, files.size(), "one opener call");
        String record = new String(Files.readAllBytes(files.get(0)), StandardCharsets.UTF_8);
        Files.delete(files.get(0));
        return Arrays.asList(record.substring(0, record.length() - 1).split("\0", -1));
    }

    @Test
    void everyServiceIsConfiguredWhenItsOpenerIsInstalled() {
        for (int service = 0; service <= 2; service++) {
            assertTrue(SocialOSX.isConfigured(service), "service " + service);
            assertTrue(SocialOSX.canShare(service, AWKWARD), "service " + service);
        }
    }

    @Test
    void mailGetsTheTextIntactAsOneArgument() throws Exception {
        SocialOSX.share(2, AWKWARD);
        assertEquals(List.of(STAND_INS.resolve("xdg-email").toString(), "--utf8", "--body", AWKWARD), awaitCall());
        assertFalse(Files.exists(Path.of("/tmp/shared")), "no shell ever ran the text");
    }

    @Test
    void postsOpenTheShareAddressWithTheTextPercentEncoded() throws Exception {
        String[] addresses = {"https://twitter.com/intent/tweet?text=", "https://www.facebook.com/sharer/sharer.php?quote="};
        for (int service = 0; service <= 1; service++) {
            SocialOSX.share(service, AWKWARD);
            List<String> call = awaitCall();
            assertEquals(2, call.size());
            assertEquals(STAND_INS.resolve("xdg-open").toString(), call.get(0));
            String address = call.get(1);
            assertTrue(address.startsWith(addresses[service]), address);
            String encoded = address.substring(addresses[service].length());
            assertTrue(encoded.matches("[A-Za-z0-9%._~-]*"), encoded);
            assertEquals(AWKWARD, URLDecoder.decode(encoded.replace("+", "%2B"), StandardCharsets.UTF_8));
        }
    }

    @Test
    void numbersOutsideTheTableAreNoServiceAndNoError() throws Exception {
        for (int service : new int[] {3, -1, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            assertFalse(SocialOSX.isConfigured(service), "service " + service);
            assertFalse(SocialOSX.canShare(service, "text"), "service " + service);
            SocialOSX.share(service, "text");
        }
        Thread.sleep(200);
        assertEquals(List.of(), recordFiles());
    }

    @Test
    void aNullTextRaisesEvenWithoutAService() {
        for (int service : new int[] {2, 3}) {
            RuntimeException e = assertThrows(RuntimeException.class, () -> SocialOSX.canShare(service, null));
            assertTrue(e.getMessage().startsWith("NSInvalidArgumentException: "), e.getMessage());
            assertThrows(RuntimeException.class, () -> SocialOSX.share(service, null));
        }
        assertFalse(SocialOSX.isConfigured(3));
    }
    @Test
    void aTextTooLongToHandOverIsRefusedBeforeAnyOpenerRuns() throws Exception {
        String tooLong = "a".repeat(200_000);
        for (int service = 0; service <= 2; service++) {
            assertFalse(SocialOSX.canShare(service, tooLong), "service " + service);
            final int chosen = service;
            RuntimeException e = assertThrows(RuntimeException.class, () -> SocialOSX.share(chosen, tooLong));
            assertTrue(e.getMessage().startsWith("NSInvalidArgumentException: "), e.getMessage());
        }
        assertTrue(SocialOSX.canShare(2, "\u00e9".repeat(20_000)));
        Thread.sleep(200);
        assertEquals(List.of(), recordFiles());
    }

    @Test
    void anOpenerThatCannotStartOrFailsRaisesInJava() throws Exception {
        Path mail = STAND_INS.resolve("xdg-email");
        byte[] working = Files.readAllBytes(mail);
        String[][] cases = {
            // the stand-in's script, what the message holds
            {"#!/nonexistent/interpreter\n", "xdg-email"},
            {new String(working, StandardCharsets.UTF_8) + "exit 4\n", "exit status 4"},
        };
        for (String[] c : cases) {
            Files.writeString(mail, c[0]);
            try {
                assertTrue(SocialOSX.isConfigured(2), "installed, though broken");
                RuntimeException e = assertThrows(RuntimeException.class, () -> SocialOSX.share(2, "text"));
                assertEquals(RuntimeException.class, e.getClass());
                assertTrue(e.getMessage().startsWith("NSGenericException: "), e.getMessage());
                assertTrue(e.getMessage().contains(c[1]), e.getMessage());
            } finally {
                Files.write(mail, working);
            }
            clearRecords();
            // The bracket was closed: the next call works as before.
            SocialOSX.share(2, "again");
            assertEquals("again", awaitCall().get(3));
        }
    }
}

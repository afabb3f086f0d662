package com.brindlex.core.social;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.UUID;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Shares through Debian's own xdg-email and xdg-open in gui-desktop-session, whose
 * mimeapps.list sends mailto and web addresses to recording handlers: what the handlers
 * receive is the argument vector that the real openers built from ours.
 */
class SocialOSXWithRealOpenersTest {
    private static final Path OPENED = Path.of(System.getenv("LAYER_TEST_OPENED"));
    private static final Path CANARY = Path.of(System.getenv("XDG_RUNTIME_DIR"), "shared-" + UUID.randomUUID());
    private static final String AWKWARD = "a & b ? c = d % e \" f ' g\nh $(touch " + CANARY + ") `touch " + CANARY
            + "` ; | > caf\u00e9 \u65e5\u672c \uD83C\uDFB5";

    @BeforeEach
    void clearRecords() throws Exception {
        try (Stream<Path> files = Files.list(OPENED)) {
            for (Path file : files.toList()) Files.delete(file);
        }
    }

    /** The arguments the one handler called since the last clear received, and its name. */
    private static List<String> awaitHandler(String handler) throws Exception {
        List<Path> records = List.of();
        for (int i = 0; i < 1000 && records.isEmpty(); i++) {
            Thread.sleep(10);
            try (Stream<Path> files = Files.list(OPENED)) {
                records = files.filter(p -> !p.toString().endsWith(".part")).sorted().toList();
            }
        }
        assertEquals(1, records.size(), "one handler call");
        assertTrue(records.get(0).toString().endsWith("." + handler), records.get(0).toString());
        String record = Files.readString(records.get(0), StandardCharsets.UTF_8);
        return Arrays.asList(record.substring(0, record.length() - 1).split("\0", -1));
    }

    private static String decode(String encoded) {
        return URLDecoder.decode(encoded.replace("+", "%2B"), StandardCharsets.UTF_8);
    }

    @Test
    void mailReachesTheMailHandlerAsAMailtoAddressWithTheWholeText() throws Exception {
        assertTrue(SocialOSX.isConfigured(2));
        SocialOSX.share(2, AWKWARD);
        List<String> arguments = awaitHandler("mail");
        assertEquals(1, arguments.size(), arguments.toString());
        String address = arguments.get(0);
        assertTrue(address.startsWith("mailto:?body="), address);
        // xdg-email ends lines as mail does, CR LF.
        assertEquals(AWKWARD.replace("\n", "\r\n"), decode(address.substring("mailto:?body=".length())));
        assertFalse(Files.exists(CANARY), "no shell ever ran the text");
    }

    @Test
    void postsReachTheBrowserWithTheShareAddressUnchanged() throws Exception {
        String[] addresses = {"https://twitter.com/intent/tweet?text=", "https://www.facebook.com/sharer/sharer.php?quote="};
        for (int service = 0; service <= 1; service++) {
            clearRecords();
            SocialOSX.share(service, AWKWARD);
            List<String> arguments = awaitHandler("browser");
            assertEquals(1, arguments.size(), arguments.toString());
            String address = arguments.get(0);
            assertTrue(address.startsWith(addresses[service]), address);
            assertEquals(AWKWARD, decode(address.substring(addresses[service].length())));
        }
        assertFalse(Files.exists(CANARY), "no shell ever ran the text");
    }
    @Test
    void theLongestMailThatCanBeSharedArrivesWhole() throws Exception {
        // 3 bytes in the address for each escaped character: just within the limit, and just beyond it.
        String longest = "a b".repeat(128_000 / 5 - 3);
        assertTrue(SocialOSX.canShare(2, longest));
        SocialOSX.share(2, longest);
        String address = awaitHandler("mail").get(0);
        assertEquals(longest, decode(address.substring("mailto:?body=".length())));

        String tooLong = longest + " ".repeat(10);
        assertFalse(SocialOSX.canShare(2, tooLong));
        assertThrows(RuntimeException.class, () -> SocialOSX.share(2, tooLong));
    }

    @Test
    void aMailHandlerThatFailsIsAFailureInJava() throws Exception {
        Path mimeapps = Path.of(System.getenv("LAYER_TEST_MIMEAPPS"));
        Path failing = Path.of(System.getenv("XDG_DATA_HOME"), "applications", "failing-mail.desktop");
        String associations = Files.readString(mimeapps);
        Files.writeString(failing, "[Desktop Entry]\nType=Application\nName=Failing mail\nExec=/bin/false %u\n"
                + "MimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
        Files.writeString(mimeapps, associations.replace("x-scheme-handler/mailto=record-mail.desktop",
                "x-scheme-handler/mailto=failing-mail.desktop"));
        try {
            RuntimeException e = assertThrows(RuntimeException.class, () -> SocialOSX.share(2, "text"));
            assertTrue(e.getMessage().startsWith("NSGenericException: "), e.getMessage());
        } finally {
            Files.writeString(mimeapps, associations);
            Files.delete(failing);
        }
    }
}

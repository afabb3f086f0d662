package com.brindlex.morvantik.player;

import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brindlex.testing.FileUrls;
import java.io.FileNotFoundException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** A file's URL as Java programs write it, escaped or not, opens that file. */
class AVPlayerFileUrlTest {
    private static final Path MEDIA = Paths.get(System.getenv("LAYER_PLAYER_MEDIA_DIR"));

    @TempDir
    Path temp;

    @ParameterizedTest
    @MethodSource("com.brindlex.testing.FileUrls#awkwardNames")
    void everyFormOfAFilesUrlOpensThatFile(String name) throws Exception {
        Path copy = Files.copy(MEDIA.resolve("tone.wav"), temp.resolve(name));
        for (String url : FileUrls.forms(copy)) {
            long player = AVPlayer.open(url);
            try {
                assertNotEquals(0, player, url);
                long duration = AVPlayer.getDuration(player);
                assertTrue(Math.abs(duration - 2500) <= 50, url + ": duration " + duration);
            } finally {
                AVPlayer.close(player);
            }
        }
    }

    @ParameterizedTest
    @MethodSource("com.brindlex.testing.FileUrls#awkwardNames")
    void everyFormOfAMissingFilesUrlNamesThatFile(String name) {
        Path missing = temp.resolve(name);
        for (String url : FileUrls.forms(missing)) {
            FileNotFoundException e = assertThrows(FileNotFoundException.class, () -> AVPlayer.open(url), url);
            assertTrue(e.getMessage().contains(missing.toString()), url + ": " + e.getMessage());
        }
    }
}

package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.brindlex.testing.UserAttributes;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInfo;

/**
 * FileTag on the file system that {@code with-file-system} made for this run: {@code LAYER_TEST_FOLDER} is a
 * folder on it, {@code LAYER_TEST_FILE_SYSTEM} its kind (ext4, tmpfs or fat). Where the file system keeps user
 * extended attributes every value round-trips; where it keeps none, writes change nothing, reads give null, and
 * the values that come from the file itself still come back.
 */
class FileTagOnFileSystemsTest {
    private static final String[] TAGS = {"Red", "Grüße 🎵", "a,b"};

    private String kind;
    private Path dir;
    private Path file;
    private boolean keepsAttributes;

    @BeforeEach
    void makeFile(TestInfo test) throws IOException {
        String folder = System.getenv("LAYER_TEST_FOLDER");
        kind = System.getenv("LAYER_TEST_FILE_SYSTEM");
        assertNotNull(folder, "run through with-file-system");
        dir = Files.createDirectory(Path.of(folder, test.getTestMethod().orElseThrow().getName()));
        // ASCII: fusefat, which mounts the FAT image where the kernel has no vfat, makes no other names.
        file = Files.writeString(dir.resolve("take 1 #2.wav"), "0123456789");
        keepsAttributes = UserAttributes.keptAt(file);
    }

    @AfterEach
    void removeFiles() throws IOException {
        UserAttributes.deleteTree(dir);
    }

    private static String url(Path p) {
        return p.toUri().toASCIIString();
    }

    @Test
    void theFileSystemIsTheKindAskedFor() throws IOException {
        String type = Files.getFileStore(dir).type();
        switch (kind) {
            case "ext4" -> {
                assertEquals("ext4", type);
                assertTrue(keepsAttributes);
            }
            case "tmpfs" -> assertEquals("tmpfs", type); // user attributes from Linux 6.6 on
            case "fat" -> {
                assertTrue(type.equals("vfat") || type.equals("fuse.fusefat"), type);
                assertFalse(keepsAttributes);
            }
            default -> throw new AssertionError("unknown kind " + kind);
        }
        System.out.println(kind + " (" + type + ") keeps " + (keepsAttributes ? "" : "no ") + "user attributes");
    }

    @Test
    void valuesRoundTripOrWritesChangeNothing() throws IOException {
        String u = url(file);
        FileTag.setResourceValueForKey(u, TAGS, FileTag.TAG_NAMES_KEY);
        FileTag.setResourceValueForKey(u, 4, "com.brindlex.rating");
        FileTag.setResourceValueForKey(u, new String[] {"mix", "master"}, "com.brindlex.takes");
        if (keepsAttributes) {
            assertArrayEquals(TAGS, (String[]) FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY));
            assertEquals(4, FileTag.getResourceValueForKey(u, "com.brindlex.rating"));
            assertArrayEquals(new String[] {"mix", "master"},
                    (String[]) FileTag.getResourceValueForKey(u, "com.brindlex.takes"));
        } else {
            assertNull(FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY));
            assertNull(FileTag.getResourceValueForKey(u, "com.brindlex.rating"));
            assertNull(FileTag.getResourceValueForKey(u, "com.brindlex.takes"));
        }
        // What comes from the file itself comes back either way, and the file is as it was.
        assertEquals(10, FileTag.getResourceValueForKey(u, "NSURLFileSizeKey"));
        assertEquals(1, FileTag.getResourceValueForKey(u, "NSURLIsRegularFileKey"));
        assertEquals(0, FileTag.getResourceValueForKey(u, "NSURLIsDirectoryKey"));
        assertEquals(1, FileTag.getResourceValueForKey(url(dir), "NSURLIsDirectoryKey"));
        assertEquals("0123456789", Files.readString(file));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(List.of(file), files.toList(), "no side file stands in for the attributes");
        }
    }

    @Test
    void aTagListTooLargeToStoreLeavesTheTagsThereWere() {
        assumeTrue(keepsAttributes, kind + " keeps no user attributes");
        String u = url(file);
        FileTag.setResourceValueForKey(u, TAGS, FileTag.TAG_NAMES_KEY);
        // About 100 KiB, more than any extended attribute holds (64 KiB).
        String[] tooMany = IntStream.range(0, 12_000).mapToObj(i -> "tag " + i).toArray(String[]::new);
        FileTag.setResourceValueForKey(u, tooMany, FileTag.TAG_NAMES_KEY);
        assertArrayEquals(TAGS, (String[]) FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY));
        FileTag.setResourceValueForKey(u, new String[0], FileTag.TAG_NAMES_KEY);
        assertArrayEquals(new String[0], (String[]) FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY));
    }
}

package com.brindlex.core.osx;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.brindlex.testing.FileUrls;
import com.brindlex.testing.ManyThreads;
import com.brindlex.testing.UserAttributes;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.UserDefinedFileAttributeView;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Runs against real extended attributes, in the temporary folder or else the working directory. */
class FileTagTest {
    private Path dir;
    private Path file;

    @BeforeEach
    void makeFile() throws IOException {
        for (Path base : List.of(Path.of(System.getProperty("java.io.tmpdir")), Path.of("").toAbsolutePath())) {
            Path candidate = Files.createTempDirectory(base, "file-tag-");
            if (UserAttributes.keptAt(candidate)) {
                dir = candidate;
                break;
            }
            Files.delete(candidate);
        }
        assumeTrue(dir != null, "no file system with user extended attributes");
        file = Files.writeString(dir.resolve("song.wav"), "0123456789");
    }

    @AfterEach
    void removeFiles() throws IOException {
        if (dir != null) UserAttributes.deleteTree(dir);
    }

    private static String url(Path p) {
        return p.toUri().toASCIIString();
    }

    private static String attribute(Path p, String name) throws IOException {
        UserDefinedFileAttributeView view = Files.getFileAttributeView(p, UserDefinedFileAttributeView.class);
        ByteBuffer buffer = ByteBuffer.allocate(view.size(name));
        view.read(name, buffer);
        return new String(buffer.array(), StandardCharsets.UTF_8);
    }

    /** Writes an attribute the way another program would: Python, with a binary property list or plain text. */
    private static void writeFromPython(Path p, String name, String pythonValue) throws Exception {
        String script = "import os, plistlib, sys, datetime\n"
                + "v = " + pythonValue + "\n"
                + "b = v if isinstance(v, bytes) else plistlib.dumps(v, fmt=plistlib.FMT_BINARY)\n"
                + "os.setxattr(sys.argv[1], sys.argv[2], b)\n";
        Process python = new ProcessBuilder("/usr/bin/python3", "-c", script, p.toString(), name)
                .inheritIO().start();
        assertEquals(0, python.waitFor(), "python could not set " + name);
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, -1, 42, Integer.MAX_VALUE, Integer.MIN_VALUE})
    void integersRoundTrip(int value) {
        FileTag.setResourceValueForKey(url(file), value, "com.brindlex.rating");
        assertEquals(Integer.valueOf(value), FileTag.getResourceValueForKey(url(file), "com.brindlex.rating"));
    }

    static Stream<Arguments> lists() {
        return Stream.of(
                Arguments.of((Object) new String[] {}),
                Arguments.of((Object) new String[] {"Red"}),
                Arguments.of((Object) new String[] {"zeta", "alpha", "mid", "alpha"}),
                Arguments.of((Object) new String[] {"Grüße", "音楽", "🎵 beats", "with space"}),
                Arguments.of((Object) new String[] {"a,b", "back\\slash", "c"}));
    }

    @ParameterizedTest
    @MethodSource("lists")
    void listsRoundTripInOrderAsTagsAndAsTypedValues(String[] values) {
        for (String key : List.of(FileTag.TAG_NAMES_KEY, "com.brindlex.list")) {
            FileTag.setResourceValueForKey(url(file), values, key);
            assertArrayEquals(values, (String[]) FileTag.getResourceValueForKey(url(file), key), key);
        }
    }

    @Test
    void tagsAreTheXdgAttributeThatOtherProgramsShare() throws Exception {
        writeFromPython(file, "user.xdg.comment", "b'keep this'");
        FileTag.setResourceValueForKey(url(file), new String[] {"Red", "Work"}, FileTag.TAG_NAMES_KEY);
        assertEquals("Red,Work", attribute(file, "xdg.tags"));
        assertEquals("keep this", attribute(file, "xdg.comment"));

        writeFromPython(file, "user.xdg.tags", "'Blue,Live Take,Ünïcode'.encode()");
        assertArrayEquals(new String[] {"Blue", "Live Take", "Ünïcode"},
                (String[]) FileTag.getResourceValueForKey(url(file), FileTag.TAG_NAMES_KEY));
    }

    static Stream<Arguments> valuesWrittenByOthers() {
        return Stream.of(
                Arguments.of("True", 1),
                Arguments.of("False", 0),
                Arguments.of("2.75", 2),
                Arguments.of("-2.75", -2),
                Arguments.of("(1 << 32) + 5", 5),
                Arguments.of("'a string'", null),
                Arguments.of("datetime.datetime(2020, 5, 17, 12, 0)", null),
                Arguments.of("plistlib.dumps(b'raw', fmt=plistlib.FMT_BINARY)", null),
                Arguments.of("{'a': 1}", null),
                Arguments.of("{'a\\x00b': 1}", null),
                Arguments.of("b'not a property list'", null));
    }

    @ParameterizedTest
    @MethodSource("valuesWrittenByOthers")
    void numbersOfEveryKindReadAsIntegerAndOtherKindsAsNull(String pythonValue, Integer expected) throws Exception {
        writeFromPython(file, "user.com.brindlex.other", pythonValue);
        assertEquals(expected, FileTag.getResourceValueForKey(url(file), "com.brindlex.other"));
    }

    @Test
    void aListHoldingOtherKindsKeepsItsLengthWithNullsForThem() throws Exception {
        writeFromPython(file, "user.com.brindlex.mixed", "['a', 1, 'b']");
        assertArrayEquals(new String[] {"a", null, "b"},
                (String[]) FileTag.getResourceValueForKey(url(file), "com.brindlex.mixed"));
        writeFromPython(file, "user.com.brindlex.mixed", "['x\\x00y']");
        assertArrayEquals(new String[] {"x"}, (String[]) FileTag.getResourceValueForKey(url(file),
                "com.brindlex.mixed"), "a string read up to its NUL");
    }

    @Test
    void percentEscapesNameTheRightFile() throws Exception {
        Path odd = Files.writeString(dir.resolve("take 1 100%ü #x.wav"), "");
        String escaped = url(odd);
        assertFalse(escaped.contains(" "));
        FileTag.setResourceValueForKey(escaped, new String[] {"found"}, FileTag.TAG_NAMES_KEY);
        assertEquals("found", attribute(odd, "xdg.tags"));
        assertArrayEquals(new String[] {"found"}, (String[]) FileTag.getResourceValueForKey(escaped,
                FileTag.TAG_NAMES_KEY));
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(2, files.count(), "no other file was made");
        }
    }

    @ParameterizedTest
    @MethodSource("com.brindlex.testing.FileUrls#awkwardNames")
    void everyFormOfAFilesUrlNamesThatFile(String name) throws Exception {
        Path awkward = Files.writeString(dir.resolve(name), "12345");
        List<String> forms = FileUrls.forms(awkward);
        for (String written : forms) {
            String tag = "written through " + forms.indexOf(written);
            FileTag.setResourceValueForKey(written, new String[] {tag}, FileTag.TAG_NAMES_KEY);
            assertEquals(tag, attribute(awkward, "xdg.tags"), written);
            for (String read : forms) {
                assertArrayEquals(new String[] {tag}, (String[]) FileTag.getResourceValueForKey(read,
                        FileTag.TAG_NAMES_KEY), read);
                assertEquals(5, FileTag.getResourceValueForKey(read, "NSURLFileSizeKey"), read);
            }
        }
        try (Stream<Path> files = Files.list(dir)) {
            assertEquals(2, files.count(), "no other file was made");
        }
    }

    @Test
    void readOnlyKeysAnswerFromTheFileAndIgnoreWrites() throws Exception {
        assertEquals(10, FileTag.getResourceValueForKey(url(file), "NSURLFileSizeKey"));
        assertEquals(0, FileTag.getResourceValueForKey(url(file), "NSURLIsDirectoryKey"));
        assertEquals(1, FileTag.getResourceValueForKey(url(dir), "NSURLIsDirectoryKey"));
        assertEquals(1, FileTag.getResourceValueForKey(url(file), "NSURLIsRegularFileKey"));
        assertEquals(0, FileTag.getResourceValueForKey(url(file), "NSURLIsHiddenKey"));
        assertNull(FileTag.getResourceValueForKey(url(file), "NSURLNameKey"), "a string reads as null");
        assertNull(FileTag.getResourceValueForKey(url(file), "NSURLContentModificationDateKey"), "so does a date");

        FileTag.setResourceValueForKey(url(file), 99, "NSURLFileSizeKey");
        FileTag.setResourceValueForKey(url(file), new String[] {"x"}, "NSURLNameKey");
        assertEquals(10, FileTag.getResourceValueForKey(url(file), "NSURLFileSizeKey"));
        assertEquals(List.of(), Files.getFileAttributeView(file, UserDefinedFileAttributeView.class).list());
    }

    @Test
    void absentValuesAndUnusableUrlsGiveNullAndWritesChangeNothing() throws Exception {
        assertNull(FileTag.getResourceValueForKey(url(file), "com.brindlex.never.set"));
        assertNull(FileTag.getResourceValueForKey(url(file), FileTag.TAG_NAMES_KEY));
        Path missing = dir.resolve("missing.wav");
        for (String bad : List.of(url(missing), "https://example.com/song.wav", file.toString(), "not a url",
                "file:///bad%zzescape")) {
            FileTag.setResourceValueForKey(bad, 5, "com.brindlex.rating");
            FileTag.setResourceValueForKey(bad, new String[] {"x"}, FileTag.TAG_NAMES_KEY);
            assertNull(FileTag.getResourceValueForKey(bad, "com.brindlex.rating"), bad);
            assertNull(FileTag.getResourceValueForKey(bad, "NSURLFileSizeKey"), bad);
        }
        assertFalse(Files.exists(missing));
        assertEquals(List.of(), Files.getFileAttributeView(file, UserDefinedFileAttributeView.class).list(),
                "a plain path is not a URL, so the file itself was not touched");
    }

    /**
     * {@link ManyThreads#THREADS} threads on one file at once: each writes and reads keys of its own and gets back
     * what it wrote, as one thread does; all write the tags, and every read of them is one thread's list, whole.
     */
    @Test
    void threadsWritingAndReadingOneFileGetWhatOneThreadGets() throws Exception {
        String u = url(file);
        int rounds = 50;
        List<List<String>> tagLists = new ArrayList<>();
        for (int t = 0; t < ManyThreads.THREADS; t++) {
            tagLists.add(List.of("thread " + t, "a, b", "Farbe " + t + " \u00fc"));
        }
        List<String> problems = ManyThreads.run(ManyThreads.THREADS, t -> {
            String own = "com.brindlex.thread" + t;
            String[] ownTags = tagLists.get(t).toArray(String[]::new);
            for (int round = 0; round < rounds; round++) {
                int value = t * 1000 + round;
                String[] list = {"round " + round, own};
                FileTag.setResourceValueForKey(u, value, own);
                FileTag.setResourceValueForKey(u, list, own + ".list");
                FileTag.setResourceValueForKey(u, ownTags, FileTag.TAG_NAMES_KEY);
                if (!Integer.valueOf(value).equals(FileTag.getResourceValueForKey(u, own))) {
                    return "thread " + t + " round " + round + ": its number";
                }
                if (!Arrays.equals(list, (String[]) FileTag.getResourceValueForKey(u, own + ".list"))) {
                    return "thread " + t + " round " + round + ": its list";
                }
                String[] tags = (String[]) FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY);
                if (tags == null || !tagLists.contains(List.of(tags))) {
                    return "thread " + t + " round " + round + ": tags " + Arrays.toString(tags);
                }
                if (!Integer.valueOf(10).equals(FileTag.getResourceValueForKey(u, "NSURLFileSizeKey"))) {
                    return "thread " + t + " round " + round + ": the file's size";
                }
            }
            return "";
        });
        for (String problem : problems) {
            assertEquals("", problem);
        }
        assertTrue(tagLists.contains(List.of((String[]) FileTag.getResourceValueForKey(u, FileTag.TAG_NAMES_KEY))));
        for (int t = 0; t < ManyThreads.THREADS; t++) {
            assertEquals(t * 1000 + rounds - 1, FileTag.getResourceValueForKey(u, "com.brindlex.thread" + t));
        }
    }
}

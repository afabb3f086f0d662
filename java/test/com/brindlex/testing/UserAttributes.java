package com.brindlex.testing;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.UserDefinedFileAttributeView;
import java.util.Comparator;
import java.util.stream.Stream;

/** Folders of the file tag tests: whether their file system keeps user attributes, and their removal. */
public final class UserAttributes {
    private UserAttributes() {}

    /** Asked of the file system through the JDK, not through the layer: writes and removes an attribute. */
    public static boolean keptAt(Path p) {
        try {
            UserDefinedFileAttributeView view = Files.getFileAttributeView(p, UserDefinedFileAttributeView.class);
            view.write("probe", ByteBuffer.wrap(new byte[] {1}));
            view.delete("probe");
            return true;
        } catch (IOException | UnsupportedOperationException e) {
            return false;
        }
    }

    /** Deletes the folder and everything below it. */
    public static void deleteTree(Path dir) throws IOException {
        try (Stream<Path> paths = Files.walk(dir)) {
            for (Path p : paths.sorted(Comparator.reverseOrder()).toList()) Files.delete(p);
        }
    }
}

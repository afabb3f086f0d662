package com.brindlex.pelquor;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;

/**
 * Edits of an MP4 file's boxes for tests: a box found by its path of types
 * renamed, or a child appended to it. Appending moves what follows, so it is
 * for boxes after the audio ('moov' last, FFmpeg's default layout).
 */
final class Mp4Boxes {
    private Mp4Boxes() {}

    /** The offsets of the boxes along {@code path}, outermost first. */
    private static int[] find(byte[] file, String... path) {
        int[] found = new int[path.length];
        int from = 0;
        int end = file.length;
        ByteBuffer b = ByteBuffer.wrap(file);
        for (int depth = 0; depth < path.length; depth++) {
            int at = from;
            while (true) {
                if (at + 8 > end) {
                    throw new IllegalArgumentException("no " + String.join("/", path));
                }
                String type = new String(file, at + 4, 4, StandardCharsets.ISO_8859_1);
                if (type.equals(path[depth])) {
                    break;
                }
                at += b.getInt(at);
            }
            found[depth] = at;
            // 'meta' is a full box: its children follow a version and flags.
            from = at + 8 + (path[depth].equals("meta") ? 4 : 0);
            end = at + b.getInt(at);
        }
        return found;
    }

    static void rename(byte[] file, String type, String... path) {
        int[] chain = find(file, path);
        System.arraycopy(type.getBytes(StandardCharsets.ISO_8859_1), 0, file, chain[chain.length - 1] + 4, 4);
    }

    /**
     * Sets the first entry of the first track's edit list (of 32-bit fields):
     * {@code duration} in the movie's time scale from {@code mediaTime} in the
     * media's, at normal rate.
     */
    static void setFirstEdit(byte[] file, int duration, int mediaTime) {
        int[] chain = find(file, "moov", "trak", "edts", "elst");
        ByteBuffer.wrap(file).putInt(chain[chain.length - 1] + 16, duration).putInt(chain[chain.length - 1] + 20,
                mediaTime);
    }

    /** {@code file} with {@code child} at the end of the box at {@code path}, every enclosing size grown. */
    static byte[] append(byte[] file, byte[] child, String... path) {
        int[] chain = find(file, path);
        ByteBuffer b = ByteBuffer.wrap(file);
        int last = chain[chain.length - 1];
        int insertAt = last + b.getInt(last);
        ByteBuffer out = ByteBuffer.allocate(file.length + child.length);
        out.put(file, 0, insertAt).put(child).put(file, insertAt, file.length - insertAt);
        for (int at : chain) {
            out.putInt(at, b.getInt(at) + child.length);
        }
        return out.array();
    }

    static byte[] box(String type, byte[]... parts) {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        for (byte[] p : parts) {
            body.writeBytes(p);
        }
        return ByteBuffer.allocate(8 + body.size()).putInt(8 + body.size())
                .put(type.getBytes(StandardCharsets.ISO_8859_1)).put(body.toByteArray()).array();
    }

    /** A '----' item of iTunes's own comments ("com.apple.iTunes"), its value as UTF-8 text. */
    static byte[] iTunesComment(String name, String value) {
        byte[] fullBox = new byte[4];
        byte[] textType = {0, 0, 0, 1, 0, 0, 0, 0};  // UTF-8, no locale
        return box("----", box("mean", fullBox, "com.apple.iTunes".getBytes(StandardCharsets.UTF_8)),
                box("name", fullBox, name.getBytes(StandardCharsets.UTF_8)),
                box("data", textType, value.getBytes(StandardCharsets.UTF_8)));
    }
}

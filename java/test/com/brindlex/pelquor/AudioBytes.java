package com.brindlex.pelquor;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;

/** Facts about fixture bytes, read independently of the native parsers. */
final class AudioBytes {
    private AudioBytes() {}

    /** The payload of a RIFF WAVE file's "data" chunk. */
    static byte[] wavData(byte[] file) {
        ByteBuffer b = ByteBuffer.wrap(file).order(ByteOrder.LITTLE_ENDIAN);
        int at = 12;
        while (at + 8 <= file.length) {
            String id = new String(file, at, 4, java.nio.charset.StandardCharsets.US_ASCII);
            int size = b.getInt(at + 4);
            if (id.equals("data")) {
                return Arrays.copyOfRange(file, at + 8, Math.min(file.length, at + 8 + size));
            }
            at += 8 + size + (size & 1);
        }
        throw new IllegalArgumentException("no data chunk");
    }

    /** The frame length field of an ADTS header at {@code at}; -1 when there is no sync word. */
    static int adtsFrameLength(byte[] bytes, int at) {
        if ((bytes[at] & 0xFF) != 0xFF || (bytes[at + 1] & 0xF0) != 0xF0) {
            return -1;
        }
        return ((bytes[at + 3] & 0x03) << 11) | ((bytes[at + 4] & 0xFF) << 3) | ((bytes[at + 5] & 0xE0) >> 5);
    }

    /** The raw AAC frames of an ADTS stream: each frame without its 7-byte (or, with CRC, 9-byte) header. */
    static java.util.List<byte[]> adtsPayloads(byte[] file) {
        java.util.List<byte[]> frames = new java.util.ArrayList<>();
        int at = 0;
        while (at + 7 <= file.length) {
            int length = adtsFrameLength(file, at);
            if (length < 7 || at + length > file.length) {
                break;
            }
            int header = (file[at + 1] & 0x01) != 0 ? 7 : 9;
            frames.add(Arrays.copyOfRange(file, at + header, at + length));
            at += length;
        }
        return frames;
    }

    static byte[] concat(java.util.List<byte[]> parts) {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        parts.forEach(out::writeBytes);
        return out.toByteArray();
    }

    /** True when an MPEG audio frame sync word starts at {@code at}. */
    static boolean mpegSync(byte[] bytes, int at) {
        return (bytes[at] & 0xFF) == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0;
    }
}

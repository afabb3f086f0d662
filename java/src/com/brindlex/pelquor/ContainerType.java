package com.brindlex.pelquor;

import java.nio.charset.StandardCharsets;
import javax.sound.sampled.AudioFileFormat;

/**
 * The container of probed audio, told by the magic at its start and, for the
 * containers without one (MPEG audio, ADTS), by the codec the probe found.
 */
final class ContainerType {
    /** Bytes of a file's start that tell its container. */
    static final int MAGIC_SIZE = 12;

    static final AudioFileFormat.Type CAF = new AudioFileFormat.Type("CAF", "caf");
    static final AudioFileFormat.Type FLAC = new AudioFileFormat.Type("FLAC", "flac");
    static final AudioFileFormat.Type M4A = new AudioFileFormat.Type("M4A", "m4a");
    static final AudioFileFormat.Type MP3 = new AudioFileFormat.Type("MP3", "mp3");
    static final AudioFileFormat.Type MP2 = new AudioFileFormat.Type("MP2", "mp2");
    static final AudioFileFormat.Type MP1 = new AudioFileFormat.Type("MP1", "mp1");
    static final AudioFileFormat.Type AAC = new AudioFileFormat.Type("AAC", "aac");

    private ContainerType() {}

    static AudioFileFormat.Type of(byte[] head, int length, int dataFormat) {
        if (tagAt(head, length, 0, "RIFF") && tagAt(head, length, 8, "WAVE")) {
            return AudioFileFormat.Type.WAVE;
        }
        if (tagAt(head, length, 0, "FORM") && tagAt(head, length, 8, "AIFF")) {
            return AudioFileFormat.Type.AIFF;
        }
        if (tagAt(head, length, 0, "FORM") && tagAt(head, length, 8, "AIFC")) {
            return AudioFileFormat.Type.AIFC;
        }
        if (tagAt(head, length, 0, "caff")) {
            return CAF;
        }
        if (tagAt(head, length, 0, "fLaC")) {
            return FLAC;
        }
        if (tagAt(head, length, 4, "ftyp")) {
            return M4A;
        }
        switch (CAAudioFormat.fourCharCodeText(dataFormat)) {
            case ".mp3":
                return MP3;
            case ".mp2":
                return MP2;
            case ".mp1":
                return MP1;
            case "aac ":
                return AAC;
            default:
                String name = CAAudioFormat.fourCharCodeText(dataFormat).trim();
                return new AudioFileFormat.Type(name.toUpperCase(java.util.Locale.ROOT), "");
        }
    }

    private static boolean tagAt(byte[] head, int length, int offset, String tag) {
        if (offset + 4 > length) {
            return false;
        }
        byte[] t = tag.getBytes(StandardCharsets.US_ASCII);
        for (int i = 0; i < 4; i++) {
            if (head[offset + i] != t[i]) {
                return false;
            }
        }
        return true;
    }
}

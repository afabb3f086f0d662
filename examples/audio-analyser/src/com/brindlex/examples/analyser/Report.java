package com.brindlex.examples.analyser;

import java.io.PrintStream;
import java.util.Locale;

/** The analyser's report: aligned "label: value" lines and the formatting of their values. */
final class Report {
    private static final String[] NOTES = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    private final PrintStream out;

    Report(PrintStream out) {
        this.out = out;
    }

    void line(String label, String value) {
        out.printf("%-12s %s%n", label.isEmpty() ? "" : label + ":", value);
    }

    static String formatName(int formatId) {
        String code = new String(new char[] {(char) (formatId >>> 24 & 0xFF), (char) (formatId >>> 16 & 0xFF),
                (char) (formatId >>> 8 & 0xFF), (char) (formatId & 0xFF)});
        switch (code) {
            case "lpcm": return "Linear PCM";
            case ".mp1": return "MPEG audio Layer I";
            case ".mp2": return "MPEG audio Layer II";
            case ".mp3": return "MPEG audio Layer III";
            case "aac ": return "AAC";
            case "alac": return "Apple Lossless";
            case "flac": return "FLAC";
            case "ulaw": return "mu-law";
            case "alaw": return "A-law";
            default: return "'" + code + "'";
        }
    }

    static String bitRate(int bitsPerSecond, boolean variable) {
        if (bitsPerSecond <= 0) {
            return "unknown";
        }
        return String.format(Locale.ROOT, "%.0f kbit/s%s", bitsPerSecond / 1000.0, variable ? " (variable)" : "");
    }

    /** The whole file's bits over its duration, for containers that state no bit rate. */
    static String averageBitRate(long fileBytes, double seconds) {
        if (seconds <= 0) {
            return "unknown";
        }
        return String.format(Locale.ROOT, "%.0f kbit/s (file average)", fileBytes * 8 / seconds / 1000);
    }

    static String channelName(int channel, int channels) {
        if (channels == 1) {
            return "mono";
        }
        if (channels == 2) {
            return channel == 0 ? "left" : "right";
        }
        return "channel " + (channel + 1);
    }

    static String decibels(double db) {
        return Double.isInfinite(db) ? "-inf" : String.format(Locale.ROOT, "%.1f", db);
    }

    static String noteName(double hertz) {
        int midi = (int) Math.round(69 + 12 * Math.log(hertz / 440) / Math.log(2));
        return NOTES[Math.floorMod(midi, 12)] + (Math.floorDiv(midi, 12) - 1);
    }

    static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder();
        for (byte b : bytes) {
            s.append(String.format("%02x", b & 0xFF));
        }
        return s.toString();
    }
}

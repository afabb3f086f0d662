package com.brindlex.examples.analyser.analysis;

import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * The analyser's report: "label: value" lines made from an analysis (the same
 * lines on the terminal, in the window and in a shared mail), and the
 * formatting of their values.
 */
public final class Report {
    private static final String[] NOTES = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    /** One line; a continuation line (the second channel's levels) has an empty label. */
    public static final class Line {
        public final String label;
        public final String value;

        Line(String label, String value) {
            this.label = label;
            this.value = value;
        }
    }

    private Report() {}

    /** The report's lines; the spectrogram line only when a PNG was written. */
    public static List<Line> lines(Analysis a, Path spectrogramPng) {
        List<Line> lines = new ArrayList<>();
        lines.add(new Line("File", a.file.toString()));
        lines.add(new Line("Format", a.formatText()));
        lines.add(new Line("Duration", String.format(Locale.ROOT, "%.3f s (%d frames decoded)", a.seconds(), a.frames)));
        lines.add(new Line("Bit rate", a.bitRate));
        lines.add(new Line("Loudness", loudness(a.integratedLufs, a.loudnessRangeLu)));
        lines.add(new Line("True peak", String.format(Locale.ROOT, "%s dBTP, sample peak %s dBFS",
                decibels(a.truePeakDbtp), decibels(a.samplePeakDbfs))));
        for (int c = 0; c < a.channels; c++) {
            lines.add(new Line(c == 0 ? "Levels" : "", String.format(Locale.ROOT, "%s: RMS %s dBFS, peak %s dBFS",
                    channelName(c, a.channels), decibels(a.rmsDbfs[c]), decibels(a.peakDbfs[c]))));
        }
        lines.add(new Line("Fundamental", fundamental(a.fundamentalHz)));
        lines.add(new Line("Fingerprint", a.fingerprint + (a.fingerprintedFrames == a.frames ? ""
                : String.format(Locale.ROOT, " (of the first %.1f s: %d MiB of PCM)", a.fingerprintedFrames / a.sampleRate,
                        Analyser.FINGERPRINT_LIMIT >> 20))));
        if (spectrogramPng != null) {
            lines.add(new Line("Spectrogram", spectrogramPng.toAbsolutePath().toString()));
        }
        return lines;
    }

    public static void print(List<Line> lines, PrintStream out) {
        out.print(text(lines));
        out.flush();
    }

    /** The lines aligned as on the terminal. */
    public static String text(List<Line> lines) {
        StringBuilder s = new StringBuilder();
        for (Line line : lines) {
            s.append(String.format(Locale.ROOT, "%-12s %s%n", line.label.isEmpty() ? "" : line.label + ":", line.value));
        }
        return s.toString();
    }

    static final String NO_CLEAR_PITCH = "no clear pitch";

    public static String fundamental(double hertz) {
        return Double.isNaN(hertz) ? NO_CLEAR_PITCH
                : Decimal.fixed(hertz, 1) + " Hz (" + noteName(hertz) + ")";
    }

    /** "-23.0 LUFS", or "no loudness" where it cannot be measured. */
    public static String shortLoudness(double integratedLufs) {
        return Double.isNaN(integratedLufs) ? "no loudness" : Decimal.fixed(integratedLufs, 1) + " LUFS";
    }

    /** "-23.0 LUFS integrated, loudness range 10.0 LU", or what could not be measured. */
    static String loudness(double integratedLufs, double rangeLu) {
        if (Double.isNaN(integratedLufs)) {
            return "not measurable (silent, or shorter than 0.4 s)";
        }
        return String.format(Locale.ROOT, "%.1f LUFS integrated, loudness range %s", integratedLufs,
                Double.isNaN(rangeLu) ? "not measurable (under 3 s)" : String.format(Locale.ROOT, "%.1f LU", rangeLu));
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
        return Decimal.fixed(bitsPerSecond / 1000.0, 0) + " kbit/s" + (variable ? " (variable)" : "");
    }

    /** The whole file's bits over its duration, for containers that state no bit rate. */
    static String averageBitRate(long fileBytes, double seconds) {
        if (seconds <= 0) {
            return "unknown";
        }
        return Decimal.fixed(fileBytes * 8 / seconds / 1000, 0) + " kbit/s (file average)";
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

    public static String decibels(double db) {
        return Double.isInfinite(db) ? "-inf" : Decimal.fixed(db, 1);
    }

    public static String noteName(double hertz) {
        int midi = (int) Math.round(69 + 12 * Math.log(hertz / 440) / Math.log(2));
        return NOTES[Math.floorMod(midi, 12)] + (Math.floorDiv(midi, 12) - 1);
    }

    /** A failure's message as a user reads it, with what kind of failure it was when the message alone is bare. */
    public static String failureMessage(Exception e) {
        String m = e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage();
        return e instanceof UnsupportedAudioFileException ? "not an audio file this analyser can read: " + m : m;
    }

    static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder();
        for (byte b : bytes) {
            s.append(Character.forDigit(b >> 4 & 0xF, 16)).append(Character.forDigit(b & 0xF, 16));
        }
        return s.toString();
    }
}

package com.brindlex.examples.analyser.commandline;

import com.brindlex.examples.analyser.analysis.Analysis;
import com.brindlex.examples.analyser.analysis.Decimal;
import com.brindlex.examples.analyser.analysis.Report;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The summary of a folder's analysis: one row per file (file, format,
 * duration, loudness, loudness range, true peak, fundamental, or the error
 * that stopped it), printed as a table and written as CSV.
 */
final class Summary {
    private static final String[] HEADINGS = {"File", "Format", "Duration", "Loudness", "Range", "True peak",
        "Fundamental"};

    /** A file's row: its analysis, or the message of its failure. */
    static final class Row {
        final String file;
        final Analysis analysis;
        final String error;

        Row(String file, Analysis analysis, String error) {
            this.file = file;
            this.analysis = analysis;
            this.error = error;
        }
    }

    private final List<Row> rows = new ArrayList<>();

    void add(Row row) {
        rows.add(row);
    }

    List<Row> rows() {
        return rows;
    }

    int failures() {
        return (int) rows.stream().filter(r -> r.analysis == null).count();
    }

    /** The table; a failed file's error runs on from the file column, not widening the others. */
    void print(PrintStream out) {
        List<String[]> cells = new ArrayList<>();
        cells.add(HEADINGS);
        for (Row r : rows) {
            Analysis a = r.analysis;
            cells.add(a == null ? new String[] {r.file, "error: " + r.error}
                    : new String[] {r.file, a.formatText(), Decimal.fixed(a.seconds(), 3) + " s",
                        withUnit(a.integratedLufs, "LUFS"), withUnit(a.loudnessRangeLu, "LU"),
                        withUnit(a.truePeakDbtp, "dBTP"), Report.fundamental(a.fundamentalHz)});
        }
        int[] widths = new int[HEADINGS.length];
        for (String[] row : cells) {
            for (int c = 0; c < row.length; c++) {
                if (row.length == HEADINGS.length || c == 0) {
                    widths[c] = Math.max(widths[c], row[c].length());
                }
            }
        }
        for (String[] row : cells) {
            StringBuilder line = new StringBuilder();
            for (int c = 0; c < row.length; c++) {
                line.append(row[c]);
                if (c < row.length - 1) {
                    line.append(" ".repeat(Math.max(0, widths[c] - row[c].length()) + 2));
                }
            }
            out.println(line.toString().stripTrailing());
        }
    }

    /** Writes the rows as CSV (RFC 4180: quoted where needed, CRLF line ends), numbers in plain units. */
    void writeCsv(Path file) throws IOException {
        StringBuilder s = new StringBuilder(
                "file,format,sample_rate_hz,channels,duration_s,rms_dbfs,peak_dbfs,integrated_lufs,loudness_range_lu,"
                + "true_peak_dbtp,sample_peak_dbfs,fundamental_hz,note,error\r\n");
        for (Row r : rows) {
            Analysis a = r.analysis;
            List<String> fields = new ArrayList<>();
            fields.add(r.file);
            if (a == null) {
                fields.addAll(List.of("", "", "", "", "", "", "", "", "", "", "", "", r.error));
            } else {
                double peak = Double.NEGATIVE_INFINITY;
                for (double p : a.peakDbfs) {
                    peak = Math.max(peak, p);
                }
                fields.add(a.codec);
                fields.add(Decimal.fixed(a.sampleRate, 0));
                fields.add(Integer.toString(a.channels));
                fields.add(Decimal.fixed(a.seconds(), 3));
                fields.add(Report.decibels(a.overallRmsDbfs));
                fields.add(Report.decibels(peak));
                fields.add(number(a.integratedLufs));
                fields.add(number(a.loudnessRangeLu));
                fields.add(number(a.truePeakDbtp));
                fields.add(number(a.samplePeakDbfs));
                fields.add(Double.isNaN(a.fundamentalHz) ? "" : Decimal.fixed(a.fundamentalHz, 1));
                fields.add(Double.isNaN(a.fundamentalHz) ? "" : Report.noteName(a.fundamentalHz));
                fields.add("");
            }
            for (int i = 0; i < fields.size(); i++) {
                s.append(i == 0 ? "" : ",").append(csvField(fields.get(i)));
            }
            s.append("\r\n");
        }
        Files.createDirectories(file.toAbsolutePath().getParent());
        Files.writeString(file, s, StandardCharsets.UTF_8);
    }

    /** A measure in the table: "-23.0 LUFS", or "none" where it has no value. */
    private static String withUnit(double value, String unit) {
        return Double.isFinite(value) ? Decimal.fixed(value, 1) + " " + unit : "none";
    }

    /** A measure in the CSV, to a hundredth; empty where it has no value (not measurable, or silence). */
    private static String number(double value) {
        return Double.isFinite(value) ? Decimal.fixed(value, 2) : "";
    }

    static String csvField(String value) {
        if (value.indexOf(',') < 0 && value.indexOf('"') < 0 && value.indexOf('\n') < 0 && value.indexOf('\r') < 0) {
            return value;
        }
        return '"' + value.replace("\"", "\"\"") + '"';
    }
}

package com.brindlex.examples.analyser.analysis;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.AffineTransform;

/**
 * Draws an analysis as one picture, the same in the window and in the PNG
 * files: a title (file name and format) with the file's measures (integrated
 * loudness and range, true peak, pitch), the waveform with its RMS curve, and below it the spectrogram with a time axis, a logarithmic
 * frequency axis in Hz with the octaves of A marked, and a colour bar in dBFS.
 */
public final class AnalysisPicture {
    public static final Color BACKGROUND = Color.WHITE;
    private static final Color INK = new Color(0x20, 0x20, 0x20);
    private static final Color FAINT_INK = new Color(0x60, 0x60, 0x60);
    private static final Color STRIP_BACKGROUND = new Color(0xF2, 0xF4, 0xF7);
    private static final Color WAVE = new Color(0x7C, 0xA3, 0xD4);
    private static final Color LOUDNESS = new Color(0x1F, 0x3F, 0x6B);
    private static final Color GRID = new Color(255, 255, 255, 60);
    private static final Color CURSOR = new Color(0x00, 0xE5, 0xFF);
    private static final Font LABEL = new Font(Font.SANS_SERIF, Font.PLAIN, 13);
    private static final Font TITLE = new Font(Font.SANS_SERIF, Font.BOLD, 16);
    private static final double[] HZ_TICKS = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

    private static final int LEFT = 78;
    private static final int RIGHT = 128;
    private static final int TOP = 36;
    private static final int BOTTOM = 48;
    private static final int GAP = 10;

    /** Where the parts lie in a picture of a given size. */
    public static final class Layout {
        public final Rectangle waveform;
        public final Rectangle spectrogram;
        public final Rectangle colourBar;

        public Layout(int width, int height) {
            int plotWidth = Math.max(50, width - LEFT - RIGHT);
            int below = Math.max(80, height - TOP - BOTTOM);
            int stripHeight = Math.max(40, below / 5);
            waveform = new Rectangle(LEFT, TOP, plotWidth, stripHeight);
            spectrogram = new Rectangle(LEFT, TOP + stripHeight + GAP, plotWidth, Math.max(40, below - stripHeight - GAP));
            colourBar = new Rectangle(LEFT + plotWidth + 48, spectrogram.y, 16, spectrogram.height);
        }

        /** The time at horizontal position x, or NaN outside the plots. */
        public double secondsAt(int x, double duration) {
            if (x < spectrogram.x || x > spectrogram.x + spectrogram.width) {
                return Double.NaN;
            }
            return (x - spectrogram.x) * duration / spectrogram.width;
        }
    }

    private AnalysisPicture() {}

    /** Paints the picture into (0, 0, width, height); a cursor at {@code cursorSeconds} unless it is NaN. */
    public static void paint(Graphics2D g, int width, int height, Analysis a, double cursorSeconds) {
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setColor(BACKGROUND);
        g.fillRect(0, 0, width, height);
        Layout layout = new Layout(width, height);

        g.setFont(LABEL);
        g.setColor(INK);
        String measures = measures(a);
        int measuresWidth = g.getFontMetrics().stringWidth(measures);
        rightAligned(g, measures, width - 12, 22);
        g.setFont(TITLE);
        g.drawString(fit(g, a.file.getFileName() + " \u2014 " + a.formatText()
                + ", " + Decimal.fixed(a.seconds(), 1) + " s", width - 40 - measuresWidth), 12, 22);

        paintWaveform(g, layout.waveform, a);
        paintSpectrogram(g, layout.spectrogram, a);
        paintTimeAxis(g, layout.spectrogram, a.seconds());
        paintColourBar(g, layout.colourBar);
        if (!Double.isNaN(cursorSeconds) && a.seconds() > 0) {
            int x = layout.spectrogram.x
                    + (int) Math.round(Math.min(1, cursorSeconds / a.seconds()) * layout.spectrogram.width);
            g.setColor(CURSOR);
            g.setStroke(new BasicStroke(2));
            g.drawLine(x, layout.waveform.y, x, layout.spectrogram.y + layout.spectrogram.height);
            g.setStroke(new BasicStroke(1));
        }
    }

    /** "-23.0 LUFS, LRA 10.0 LU, -1.2 dBTP, A3 220.0 Hz" (what cannot be measured is left out). */
    static String measures(Analysis a) {
        StringBuilder s = new StringBuilder(Report.shortLoudness(a.integratedLufs));
        if (!Double.isNaN(a.loudnessRangeLu)) {
            s.append(", LRA ").append(Decimal.fixed(a.loudnessRangeLu, 1)).append(" LU");
        }
        s.append(", ").append(Report.decibels(a.truePeakDbtp)).append(" dBTP, ");
        s.append(Double.isNaN(a.fundamentalHz) ? Report.NO_CLEAR_PITCH
                : Report.noteName(a.fundamentalHz) + " " + Decimal.fixed(a.fundamentalHz, 1) + " Hz");
        return s.toString();
    }

    private static void paintWaveform(Graphics2D g, Rectangle r, Analysis a) {
        g.setColor(STRIP_BACKGROUND);
        g.fill(r);
        Envelope e = a.envelope;
        int mid = r.y + r.height / 2;
        double half = r.height / 2.0 - 2;
        if (e.blocks() > 0) {
            for (int x = 0; x < r.width; x++) {
                int first = (int) ((long) x * e.blocks() / r.width);
                int last = Math.max(first + 1, (int) ((long) (x + 1) * e.blocks() / r.width));
                float low = 0;
                float high = 0;
                float rms = 0;
                for (int b = first; b < Math.min(last, e.blocks()); b++) {
                    low = Math.min(low, e.low(b));
                    high = Math.max(high, e.high(b));
                    rms = Math.max(rms, e.rms(b));
                }
                g.setColor(WAVE);
                g.drawLine(r.x + x, mid - (int) Math.round(high * half), r.x + x, mid - (int) Math.round(low * half));
                g.setColor(LOUDNESS);
                g.drawLine(r.x + x, mid - (int) Math.round(rms * half), r.x + x, mid + (int) Math.round(rms * half));
            }
        }
        g.setColor(FAINT_INK);
        g.draw(r);
        g.setFont(LABEL);
        FontMetrics m = g.getFontMetrics();
        rightAligned(g, "Waveform", r.x - 8, mid - 2);
        rightAligned(g, "and RMS", r.x - 8, mid - 2 + m.getHeight());
    }

    private static void paintSpectrogram(Graphics2D g, Rectangle r, Analysis a) {
        if (a.spectrogram.getWidth() == r.width && a.spectrogram.getHeight() == r.height) {
            g.drawImage(a.spectrogram, r.x, r.y, null);
        } else {
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            g.drawImage(a.spectrogram, r.x, r.y, r.width, r.height, null);
        }
        FrequencyScale scale = new FrequencyScale(a.sampleRate);
        g.setFont(LABEL);
        FontMetrics m = g.getFontMetrics();
        for (double hz : HZ_TICKS) {
            if (hz < FrequencyScale.LOWEST_HZ || hz > scale.highestHz()) {
                continue;
            }
            int y = r.y + r.height - (int) Math.round(scale.fraction(hz) * r.height);
            g.setColor(GRID);
            g.drawLine(r.x, y, r.x + r.width, y);
            g.setColor(INK);
            g.drawLine(r.x - 5, y, r.x, y);
            rightAligned(g, hz >= 1000 ? Decimal.fixed(hz / 1000, 0) + "k" : Decimal.fixed(hz, 0), r.x - 8,
                    y + m.getAscent() / 2 - 1);
        }
        // The octaves of A, on the right, from the piano's lowest key: A0 = 27.5 Hz.
        for (int octave = 0; 55 * Math.pow(2, octave - 1) <= scale.highestHz(); octave++) {
            double hz = 55 * Math.pow(2, octave - 1);
            int y = r.y + r.height - (int) Math.round(scale.fraction(hz) * r.height);
            g.setColor(INK);
            g.drawLine(r.x + r.width, y, r.x + r.width + 5, y);
            g.drawString("A" + octave, r.x + r.width + 8, y + m.getAscent() / 2 - 1);
        }
        g.setColor(FAINT_INK);
        g.draw(r);
        AffineTransform saved = g.getTransform();
        g.setColor(INK);
        g.rotate(-Math.PI / 2);
        String title = "Frequency (Hz)";
        g.drawString(title, -(r.y + r.height / 2 + m.stringWidth(title) / 2), m.getAscent() + 4);
        g.setTransform(saved);
    }

    private static void paintTimeAxis(Graphics2D g, Rectangle r, double seconds) {
        g.setFont(LABEL);
        FontMetrics m = g.getFontMetrics();
        TimeTicks ticks = TimeTicks.forDuration(seconds, r.width / 70);
        int base = r.y + r.height;
        g.setColor(INK);
        for (double t : ticks.ticks(seconds)) {
            int x = r.x + (int) Math.round(seconds > 0 ? t / seconds * r.width : 0);
            g.drawLine(x, base, x, base + 5);
            String label = ticks.label(t);
            g.drawString(label, x - m.stringWidth(label) / 2, base + 6 + m.getAscent());
        }
        String title = ticks.axisTitle();
        g.drawString(title, r.x + r.width / 2 - m.stringWidth(title) / 2, base + 8 + m.getAscent() + m.getHeight());
    }

    private static void paintColourBar(Graphics2D g, Rectangle r) {
        for (int y = 0; y < r.height; y++) {
            g.setColor(new Color(ColourMap.rgb(1 - (double) y / Math.max(1, r.height - 1))));
            g.drawLine(r.x, r.y + y, r.x + r.width, r.y + y);
        }
        g.setColor(FAINT_INK);
        g.draw(r);
        g.setFont(LABEL);
        FontMetrics m = g.getFontMetrics();
        g.setColor(INK);
        for (int db = 0; db >= SpectrogramRaster.FLOOR_DBFS; db -= 20) {
            int y = r.y + (int) Math.round(db / SpectrogramRaster.FLOOR_DBFS * r.height);
            g.drawLine(r.x + r.width, y, r.x + r.width + 4, y);
            g.drawString(Integer.toString(db), r.x + r.width + 7, y + m.getAscent() / 2 - 1);
        }
        g.drawString("dBFS", r.x - 4, r.y - 6);
    }

    private static void rightAligned(Graphics2D g, String text, int right, int baseline) {
        g.drawString(text, right - g.getFontMetrics().stringWidth(text), baseline);
    }

    /** The text, cut with an ellipsis where it is wider than {@code width}. */
    private static String fit(Graphics2D g, String text, int width) {
        FontMetrics m = g.getFontMetrics();
        if (m.stringWidth(text) <= width) {
            return text;
        }
        String cut = text;
        while (cut.length() > 1 && m.stringWidth(cut + "\u2026") > width) {
            cut = cut.substring(0, cut.length() - 1);
        }
        return cut + "\u2026";
    }
}

package com.brindlex.examples.analyser;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * Writes short-time spectra as a PNG: time left to right (stretched or
 * squeezed to a fixed width), frequency upwards on a logarithmic axis from
 * 30 Hz to half the sample rate, level in decibels as colour.
 */
final class SpectrogramImage {
    private static final int WIDTH = 1024;
    private static final int HEIGHT = 512;
    private static final double RANGE_DB = 100;
    private static final double LOWEST_HZ = 30;

    private SpectrogramImage() {}

    static void write(List<float[]> columns, double sampleRate, File file) throws IOException {
        int width = WIDTH;
        BufferedImage image = new BufferedImage(width, HEIGHT, BufferedImage.TYPE_INT_RGB);
        float loudest = 1e-12f;
        for (float[] column : columns) {
            for (float v : column) {
                loudest = Math.max(loudest, v);
            }
        }
        for (int x = 0; x < width && !columns.isEmpty(); x++) {
            // Several frames per pixel column when the signal is long: keep their maximum.
            int first = Math.min(columns.size() - 1, (int) ((long) x * columns.size() / width));
            int last = Math.max(first + 1, (int) ((long) (x + 1) * columns.size() / width));
            int bins = columns.get(0).length;
            double binHz = sampleRate / 2 / bins;
            double octaves = Math.log(sampleRate / 2 / LOWEST_HZ) / Math.log(2);
            for (int y = 0; y < HEIGHT; y++) {
                double fromHz = LOWEST_HZ * Math.pow(2, octaves * y / HEIGHT);
                double toHz = LOWEST_HZ * Math.pow(2, octaves * (y + 1) / HEIGHT);
                int lo = Math.min(bins - 1, (int) Math.floor(fromHz / binHz));
                int hi = Math.min(bins, Math.max(lo + 1, (int) Math.ceil(toHz / binHz)));
                float level = 0;
                for (int f = first; f < last; f++) {
                    float[] column = columns.get(f);
                    for (int k = lo; k < hi; k++) {
                        level = Math.max(level, column[k]);
                    }
                }
                double db = 20 * Math.log10(Math.max(level, 1e-12f) / loudest);
                image.setRGB(x, HEIGHT - 1 - y, colour(Math.max(0, 1 + db / RANGE_DB)));
            }
        }
        if (!ImageIO.write(image, "png", file)) {
            throw new IOException("No PNG writer available");
        }
    }

    /** Dark blue through red to yellow-white for t from 0 to 1. */
    private static int colour(double t) {
        int r = (int) (255 * Math.min(1, Math.max(0, 3 * t - 1)));
        int g = (int) (255 * Math.min(1, Math.max(0, 3 * t - 2)));
        int b = (int) (255 * Math.min(1, Math.max(0, t < 0.33 ? 3 * t : 2 - 3 * t)) * 0.8 + 30 * (1 - t));
        return (Math.min(255, r) << 16) | (Math.min(255, g) << 8) | Math.min(255, Math.max(0, b));
    }
}

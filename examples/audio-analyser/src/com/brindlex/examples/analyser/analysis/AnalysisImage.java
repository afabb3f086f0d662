package com.brindlex.examples.analyser.analysis;

import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Writes an analysis's picture as a PNG file. */
public final class AnalysisImage {
    static final int WIDTH = 1200;
    static final int HEIGHT = 720;
    /** Where the spectrogram lies in the picture. */
    static final Rectangle SPECTROGRAM = new AnalysisPicture.Layout(WIDTH, HEIGHT).spectrogram;

    private AnalysisImage() {}

    public static void write(Analysis a, Path png) throws IOException {
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        try {
            AnalysisPicture.paint(g, WIDTH, HEIGHT, a, Double.NaN);
        } finally {
            g.dispose();
        }
        Files.createDirectories(png.toAbsolutePath().getParent());
        PngFile.write(image, png);
    }
}

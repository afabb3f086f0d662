package com.brindlex.examples.analyser.analysis;

import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;

/**
 * Builds the spectrogram's raster from short-time spectra as they come: each
 * spectrum is folded at once onto the rows of the log-frequency axis (the
 * strongest bin per row), so a long file keeps a few hundred numbers per frame
 * rather than thousands. Levels are in dBFS: a full-scale sine reads 0 dBFS.
 */
final class SpectrogramRaster {
    static final int WIDTH = 1024;
    static final int HEIGHT = 384;
    /** The quietest level drawn; the colour bar spans this to 0 dBFS. */
    static final double FLOOR_DBFS = -100;

    private final FrequencyScale scale;
    private final int[] rowLowBin = new int[HEIGHT];
    private final int[] rowHighBin = new int[HEIGHT];
    /** A full-scale sine's peak magnitude under the frame's Hann window. */
    private final double fullScale;
    private final List<float[]> rows = new ArrayList<>();

    private final int fftSize;
    private final int hop;

    SpectrogramRaster(double sampleRate, int fftSize, int hop) {
        this.fftSize = fftSize;
        this.hop = hop;
        scale = new FrequencyScale(sampleRate);
        fullScale = fftSize / 4.0;
        int bins = fftSize / 2;
        double binHz = sampleRate / fftSize;
        for (int y = 0; y < HEIGHT; y++) {
            double fromHz = scale.hertz((double) y / HEIGHT);
            double toHz = scale.hertz((double) (y + 1) / HEIGHT);
            rowLowBin[y] = Math.min(bins - 1, (int) Math.floor(fromHz / binHz));
            rowHighBin[y] = Math.min(bins, Math.max(rowLowBin[y] + 1, (int) Math.ceil(toHz / binHz)));
        }
    }

    /** Adds one frame's magnitudes (fftSize / 2 bins). */
    void add(float[] magnitudes) {
        float[] column = new float[HEIGHT];
        for (int y = 0; y < HEIGHT; y++) {
            float level = 0;
            for (int k = rowLowBin[y]; k < rowHighBin[y]; k++) {
                level = Math.max(level, magnitudes[k]);
            }
            column[y] = level;
        }
        rows.add(column);
    }

    /**
     * The picture: time left to right over {@link #WIDTH} pixels for the
     * file's {@code totalFrames}, each frame at its centre's time, frequency
     * upwards.
     */
    BufferedImage image(long totalFrames) {
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        if (rows.isEmpty()) {
            return image;
        }
        double framesPerPixel = (double) totalFrames / WIDTH;
        for (int x = 0; x < WIDTH; x++) {
            // The frames centred within this pixel's time (their strongest when the file is long), else the nearest.
            int first = frameNear(x * framesPerPixel);
            int last = Math.max(first + 1, frameNear((x + 1) * framesPerPixel));
            for (int y = 0; y < HEIGHT; y++) {
                float level = 0;
                for (int f = first; f < last; f++) {
                    level = Math.max(level, rows.get(f)[y]);
                }
                double db = 20 * Math.log10(Math.max(level, 1e-12) / fullScale);
                image.setRGB(x, HEIGHT - 1 - y, ColourMap.rgb(1 - db / FLOOR_DBFS));
            }
        }
        return image;
    }

    /** The index of the first frame whose centre is at or after the PCM frame position, within the frames there are. */
    private int frameNear(double position) {
        double index = Math.ceil((position - fftSize / 2.0) / hop);
        return (int) Math.max(0, Math.min(rows.size() - 1, index));
    }
}

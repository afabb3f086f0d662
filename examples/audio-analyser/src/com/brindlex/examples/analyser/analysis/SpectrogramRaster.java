package com.brindlex.examples.analyser.analysis;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.ArrayList;
import java.util.List;

/**
 * Builds the spectrogram's raster from short-time spectra as they come: each
 * spectrum is folded at once onto the rows of the log-frequency axis (the
 * strongest bin per row), and in time onto at most {@link #MOST_COLUMNS}
 * columns: a short file keeps a column per frame; a long one has neighbouring
 * columns joined in pairs (their strongest per row) whenever they are all
 * full, so it never holds more than that many whatever its length. Levels are
 * in dBFS: a full-scale sine reads 0 dBFS.
 */
final class SpectrogramRaster {
    /**
     * The size the picture file shows the spectrogram at, so that the file's
     * picture copies the raster pixel for pixel: scaling it there took as long
     * as the rest of the drawing, and its blend of neighbouring columns made
     * every pixel a new colour, which deflate compresses slowly.
     */
    static final int WIDTH = AnalysisImage.SPECTROGRAM.width;
    static final int HEIGHT = AnalysisImage.SPECTROGRAM.height;
    /** The quietest level drawn; the colour bar spans this to 0 dBFS. */
    static final double FLOOR_DBFS = -100;
    /** Twice the picture's width: every pixel still has one column or more of its own. */
    static final int MOST_COLUMNS = 2 * WIDTH;

    private final FrequencyScale scale;
    private final int[] rowLowBin = new int[HEIGHT];
    private final int[] rowHighBin = new int[HEIGHT];
    /** A full-scale sine's peak magnitude under the frame's Hann window. */
    private final double fullScale;
    /** Each column holds the strongest level per row of {@link #framesPerColumn} consecutive frames. */
    private final List<float[]> columns = new ArrayList<>();
    private int framesPerColumn = 1;
    /** Frames added so far. */
    private long frames;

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
        if (frames == (long) MOST_COLUMNS * framesPerColumn) {
            joinPairs();
        }
        int index = (int) (frames / framesPerColumn);
        if (index == columns.size()) {
            columns.add(new float[HEIGHT]);
        }
        float[] column = columns.get(index);
        for (int y = 0; y < HEIGHT; y++) {
            float level = column[y];
            for (int k = rowLowBin[y]; k < rowHighBin[y]; k++) {
                level = Math.max(level, magnitudes[k]);
            }
            column[y] = level;
        }
        frames++;
    }

    /** The columns held now. */
    int columns() {
        return columns.size();
    }

    private void joinPairs() {
        for (int c = 0; c < MOST_COLUMNS / 2; c++) {
            float[] joined = columns.get(2 * c);
            float[] next = columns.get(2 * c + 1);
            for (int y = 0; y < HEIGHT; y++) {
                joined[y] = Math.max(joined[y], next[y]);
            }
            columns.set(c, joined);
        }
        columns.subList(MOST_COLUMNS / 2, columns.size()).clear();
        framesPerColumn *= 2;
    }

    /**
     * The picture: time left to right over {@link #WIDTH} pixels for the
     * file's {@code totalFrames}, each frame at its centre's time, frequency
     * upwards.
     */
    BufferedImage image(long totalFrames) {
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        if (frames == 0) {
            return image;
        }
        // Straight into the picture's pixels: setRGB's colour conversion per pixel costs more than the rest.
        int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        double framesPerPixel = (double) totalFrames / WIDTH;
        // A short file spreads each column over several pixels: the colours of each run of pixels showing the same
        // columns are worked out once, then the picture is filled row by row (column by column, every pixel
        // written would be a row's length from the one before).
        int[] runOf = new int[WIDTH];
        List<int[]> runColours = new ArrayList<>();
        int shownFirst = -1;
        int shownLast = -1;
        for (int x = 0; x < WIDTH; x++) {
            // The frames centred within this pixel's time (their strongest when the file is long), else the nearest;
            // of a long file, the columns that hold them.
            long first = frameNear(x * framesPerPixel);
            long last = Math.max(first + 1, frameNear((x + 1) * framesPerPixel));
            int firstColumn = (int) (first / framesPerColumn);
            int lastColumn = (int) ((last - 1) / framesPerColumn);
            if (firstColumn != shownFirst || lastColumn != shownLast) {
                int[] colours = new int[HEIGHT];
                for (int y = 0; y < HEIGHT; y++) {
                    float level = 0;
                    for (int c = firstColumn; c <= lastColumn; c++) {
                        level = Math.max(level, columns.get(c)[y]);
                    }
                    double db = 20 * Math.log10(Math.max(level, 1e-12) / fullScale);
                    colours[y] = ColourMap.rgb(1 - db / FLOOR_DBFS);
                }
                runColours.add(colours);
                shownFirst = firstColumn;
                shownLast = lastColumn;
            }
            runOf[x] = runColours.size() - 1;
        }
        int[][] colourTable = runColours.toArray(new int[0][]);
        for (int y = 0; y < HEIGHT; y++) {
            int row = (HEIGHT - 1 - y) * WIDTH;
            for (int x = 0; x < WIDTH; x++) {
                pixels[row + x] = colourTable[runOf[x]][y];
            }
        }
        return image;
    }

    /** The index of the first frame whose centre is at or after the PCM frame position, within the frames there are. */
    private long frameNear(double position) {
        double index = Math.ceil((position - fftSize / 2.0) / hop);
        return (long) Math.max(0, Math.min(frames - 1, index));
    }
}

package com.brindlex.examples.analyser.analysis;

import java.util.Arrays;

/**
 * The level over time of a mono mix, in blocks of a fixed number of frames:
 * each block's lowest and highest sample (for the waveform) and its RMS level
 * (for the loudness curve), all on the scale -1..1.
 */
final class Envelope {
    /** Blocks per second of audio: fine enough for a window a few thousand pixels wide on a short file. */
    private static final double BLOCKS_PER_SECOND = 200;

    final int blockFrames;
    private float[] low = new float[1024];
    private float[] high = new float[1024];
    private float[] rms = new float[1024];
    private int blocks;

    private float blockLow;
    private float blockHigh;
    private double blockSquares;
    private int blockFill;

    Envelope(double sampleRate) {
        blockFrames = Math.max(1, (int) Math.round(sampleRate / BLOCKS_PER_SECOND));
    }

    /** Adds mono samples on the scale -1..1. */
    void add(float[] mono, int count) {
        for (int i = 0; i < count; i++) {
            float s = mono[i];
            if (blockFill == 0) {
                blockLow = s;
                blockHigh = s;
            } else {
                blockLow = Math.min(blockLow, s);
                blockHigh = Math.max(blockHigh, s);
            }
            blockSquares += (double) s * s;
            if (++blockFill == blockFrames) {
                closeBlock();
            }
        }
    }

    /** Ends the last, partial block; call once after the last {@link #add}. */
    Envelope finish() {
        if (blockFill > 0) {
            closeBlock();
        }
        low = Arrays.copyOf(low, blocks);
        high = Arrays.copyOf(high, blocks);
        rms = Arrays.copyOf(rms, blocks);
        return this;
    }

    private void closeBlock() {
        if (blocks == low.length) {
            low = Arrays.copyOf(low, 2 * blocks);
            high = Arrays.copyOf(high, 2 * blocks);
            rms = Arrays.copyOf(rms, 2 * blocks);
        }
        low[blocks] = blockLow;
        high[blocks] = blockHigh;
        rms[blocks] = (float) Math.sqrt(blockSquares / blockFill);
        blocks++;
        blockFill = 0;
        blockSquares = 0;
    }

    int blocks() {
        return blocks;
    }

    float low(int block) {
        return low[block];
    }

    float high(int block) {
        return high[block];
    }

    float rms(int block) {
        return rms[block];
    }
}

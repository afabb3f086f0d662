package com.brindlex.examples.analyser.analysis;

import java.util.Arrays;

/**
 * The level over time of a mono mix, in blocks of equal numbers of frames:
 * each block's lowest and highest sample (for the waveform) and its RMS level
 * (for the loudness curve), all on the scale -1..1. The blocks are a fixed
 * length of time for a short file; a long one has neighbours joined in pairs
 * (blocks twice as long) whenever {@link #MOST_BLOCKS} are full, so its
 * envelope never outgrows that many.
 */
final class Envelope {
    /** Blocks per second of audio: fine enough for a window a few thousand pixels wide on a short file. */
    private static final double BLOCKS_PER_SECOND = 200;

    /** More than any picture is wide, so the folded curve still has a block or more per pixel. */
    static final int MOST_BLOCKS = 16384;

    private int blockFrames;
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
                if (blocks == MOST_BLOCKS) {
                    joinPairs();
                }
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

    /** Joins each pair of full blocks into one twice as long; the block being filled goes on to the new length. */
    private void joinPairs() {
        for (int b = 0; b < blocks / 2; b++) {
            low[b] = Math.min(low[2 * b], low[2 * b + 1]);
            high[b] = Math.max(high[2 * b], high[2 * b + 1]);
            rms[b] = (float) Math.sqrt(((double) rms[2 * b] * rms[2 * b] + (double) rms[2 * b + 1] * rms[2 * b + 1]) / 2);
        }
        blocks /= 2;
        blockFrames *= 2;
    }

    /** Frames per block now: grows as a long signal's blocks are joined. */
    int blockFramesNow() {
        return blockFrames;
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

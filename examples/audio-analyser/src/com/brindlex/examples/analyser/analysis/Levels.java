package com.brindlex.examples.analyser.analysis;

/** RMS and sample peak level per channel of 16-bit PCM, accumulated chunk by chunk. */
final class Levels {
    private final double[] sumOfSquares;
    private final int[] peak;
    private long frames;

    Levels(int channels) {
        sumOfSquares = new double[channels];
        peak = new int[channels];
    }

    /** Adds interleaved frames. */
    void add(short[] samples, int frameCount) {
        int channels = peak.length;
        for (int f = 0; f < frameCount; f++) {
            for (int c = 0; c < channels; c++) {
                int s = samples[f * channels + c];
                sumOfSquares[c] += (double) s * s;
                peak[c] = Math.max(peak[c], Math.abs(s));
            }
        }
        frames += frameCount;
    }

    long frames() {
        return frames;
    }

    int channels() {
        return peak.length;
    }

    /** RMS level of a channel in dB relative to full scale (-inf for silence). */
    double rmsDbfs(int channel) {
        if (frames == 0) {
            return Double.NEGATIVE_INFINITY;
        }
        return toDbfs(Math.sqrt(sumOfSquares[channel] / frames));
    }

    /** RMS level of all channels together, in dB relative to full scale. */
    double overallRmsDbfs() {
        if (frames == 0) {
            return Double.NEGATIVE_INFINITY;
        }
        double sum = 0;
        for (double s : sumOfSquares) {
            sum += s;
        }
        return toDbfs(Math.sqrt(sum / (frames * (double) peak.length)));
    }

    double peakDbfs(int channel) {
        return toDbfs(peak[channel]);
    }

    /** The highest sample peak of all channels in dBFS (-inf for silence). */
    double samplePeakDbfs() {
        int highest = 0;
        for (int p : peak) {
            highest = Math.max(highest, p);
        }
        return toDbfs(highest);
    }

    private static double toDbfs(double level) {
        return 20 * Math.log10(level / 32768.0);
    }
}

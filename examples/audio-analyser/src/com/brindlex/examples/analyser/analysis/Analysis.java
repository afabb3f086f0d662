package com.brindlex.examples.analyser.analysis;

import java.awt.image.BufferedImage;
import java.nio.file.Path;

/**
 * What the analyser found out about one file: its format, length, levels,
 * loudness, true peak, fundamental and fingerprint, and the pictures' data (the spectrogram as a
 * raster on the log-frequency axis, the level over time). Immutable once made;
 * views only read it.
 */
public final class Analysis {
    final Path file;
    /** The codec's name, e.g. "FLAC". */
    public final String codec;
    public final double sampleRate;
    public final int channels;
    final long frames;
    /** The report's bit rate text, e.g. "161 kbit/s (file average)". */
    final String bitRate;
    /** RMS and peak level per channel in dBFS (-inf for silence). */
    final double[] rmsDbfs;
    public final double[] peakDbfs;
    /** RMS level of all channels together in dBFS. */
    public final double overallRmsDbfs;
    /** Integrated loudness in LUFS and loudness range in LU; NaN where they cannot be measured. */
    public final double integratedLufs;
    public final double loudnessRangeLu;
    /** The highest peak of all channels: between the samples in dBTP, and of the samples in dBFS (-inf for silence). */
    public final double truePeakDbtp;
    public final double samplePeakDbfs;
    /** Hertz, NaN when there is no clear pitch. */
    public final double fundamentalHz;
    final String fingerprint;
    /** The frames the fingerprint covers, from the start: all of them, or the first part of a long file. */
    final long fingerprintedFrames;
    final Envelope envelope;
    /** Rows on {@link FrequencyScale}, lowest frequency at the bottom; columns span the whole duration. */
    final BufferedImage spectrogram;

    Analysis(Path file, String codec, double sampleRate, int channels, long frames, String bitRate, double[] rmsDbfs,
            double[] peakDbfs, double overallRmsDbfs, double integratedLufs, double loudnessRangeLu,
            double truePeakDbtp, double samplePeakDbfs, double fundamentalHz, String fingerprint,
            long fingerprintedFrames, Envelope envelope, BufferedImage spectrogram) {
        this.file = file;
        this.codec = codec;
        this.sampleRate = sampleRate;
        this.channels = channels;
        this.frames = frames;
        this.bitRate = bitRate;
        this.rmsDbfs = rmsDbfs;
        this.peakDbfs = peakDbfs;
        this.overallRmsDbfs = overallRmsDbfs;
        this.integratedLufs = integratedLufs;
        this.loudnessRangeLu = loudnessRangeLu;
        this.truePeakDbtp = truePeakDbtp;
        this.samplePeakDbfs = samplePeakDbfs;
        this.fundamentalHz = fundamentalHz;
        this.fingerprint = fingerprint;
        this.fingerprintedFrames = fingerprintedFrames;
        this.envelope = envelope;
        this.spectrogram = spectrogram;
    }

    /**
     * The measures without the pictures' data (a few hundred bytes rather
     * than megabytes), for keeping the results of many files; cannot be drawn.
     */
    public Analysis measuresOnly() {
        return new Analysis(file, codec, sampleRate, channels, frames, bitRate, rmsDbfs, peakDbfs, overallRmsDbfs,
                integratedLufs, loudnessRangeLu, truePeakDbtp, samplePeakDbfs, fundamentalHz, fingerprint,
                fingerprintedFrames, null, null);
    }

    public double seconds() {
        return frames / sampleRate;
    }

    /** "FLAC, 44100 Hz, 1 channel". */
    public String formatText() {
        return codec + ", " + Decimal.fixed(sampleRate, 0) + " Hz, " + channels + " channel" + (channels == 1 ? "" : "s");
    }
}

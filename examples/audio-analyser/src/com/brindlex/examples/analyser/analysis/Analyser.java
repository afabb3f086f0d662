package com.brindlex.examples.analyser.analysis;

import com.brindlex.core.app.Digest;
import com.brindlex.pelquor.CAAudioFileFormat;
import com.brindlex.pelquor.CAAudioFileReader;
import java.util.Arrays;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Analyses one file through the layer: probes it ({@code CAAudioFileReader}),
 * decodes it to 16-bit PCM, measures its levels, loudness, true peak and
 * level over time, computes its short-time spectra ({@code NativeFFT}), finds
 * its pitch (from its periodicity, also through {@code NativeFFT}) and
 * fingerprints the PCM ({@code Digest}). What it keeps is bounded whatever the
 * file's length: the measures' running sums, a folded spectrogram and level
 * curve, and the first {@link #FINGERPRINT_LIMIT} bytes of PCM for the
 * fingerprint; the rest of the PCM passes through once. Blocking and
 * CPU-bound: run it on a worker thread, never on a GUI's event thread.
 */
public final class Analyser {
    /**
     * PCM fingerprinted at the most: the first 16 MiB (95 s of CD audio), so
     * that a long file costs no more memory than a short one.
     */
    static final int FINGERPRINT_LIMIT = 16 << 20;

    /** Receives the fraction of the file decoded so far, from the analysing thread. */
    public interface Progress {
        void update(double fraction);
    }

    private Analyser() {}

    /**
     * Analyses the file; an interrupt of the calling thread stops it with an
     * {@link InterruptedIOException}.
     */
    public static Analysis analyse(Path input, Progress progress) throws IOException, UnsupportedAudioFileException {
        if (!Files.isRegularFile(input)) {
            throw new IOException("No such file: " + input);
        }
        String url = input.toAbsolutePath().toUri().toASCIIString();
        CAAudioFileFormat info = new CAAudioFileReader().getAudioFileFormat(url);
        AudioFormat source = info.getFormat();
        int channels = source.getChannels();
        double sampleRate = source.getSampleRate();

        Levels levels = new Levels(channels);
        Loudness loudness = new Loudness(channels, sampleRate);
        TruePeak truePeak = new TruePeak(channels);
        Envelope envelope = new Envelope(sampleRate);
        SpectrogramRaster raster = new SpectrogramRaster(sampleRate, Spectrum.SIZE, Spectrum.HOP);
        Fingerprint pcm = new Fingerprint(FINGERPRINT_LIMIT / (2 * channels) * (2 * channels));
        double fundamental;
        try (Spectrum spectrum = new Spectrum(raster::add); Pitch pitch = new Pitch(sampleRate);
                Decoder decoder = new Decoder(url, source)) {
            long expectedFrames = Math.max(1, (long) (info.getDurationMillis() / 1000.0 * sampleRate));
            float[] mono = new float[16384];
            decoder.decode((bytes, byteCount, samples, frames) -> {
                if (Thread.currentThread().isInterrupted()) {
                    throw new InterruptedIOException("Analysis stopped");
                }
                levels.add(samples, frames);
                loudness.add(samples, frames);
                truePeak.add(samples, frames);
                pcm.add(bytes, byteCount);
                for (int f = 0; f < frames; f++) {
                    float sum = 0;
                    for (int c = 0; c < channels; c++) {
                        sum += samples[f * channels + c];
                    }
                    mono[f] = sum / (channels * 32768f);
                }
                spectrum.add(mono, frames);
                envelope.add(mono, frames);
                pitch.add(mono, frames);
                progress.update(Math.min(1, (double) levels.frames() / expectedFrames));
            });
            fundamental = pitch.estimate();
        }
        long fingerprintedFrames = pcm.size() / (2L * channels);
        byte[] fingerprint = Digest.digest(pcm.bytes());
        double seconds = levels.frames() / sampleRate;
        String bitRate = info.getBitRate() > 0 ? Report.bitRate(info.getBitRate(), info.isVariableBitRate())
                : Report.averageBitRate(Files.size(input), seconds);
        double[] rms = new double[channels];
        double[] peak = new double[channels];
        for (int c = 0; c < channels; c++) {
            rms[c] = levels.rmsDbfs(c);
            peak[c] = levels.peakDbfs(c);
        }
        return new Analysis(input.toAbsolutePath(), Report.formatName(info.getDataFormat()), sampleRate, channels,
                levels.frames(), bitRate, rms, peak, levels.overallRmsDbfs(), loudness.integratedLufs(),
                loudness.rangeLu(), truePeak.dbtp(), levels.samplePeakDbfs(), fundamental, Report.hex(fingerprint),
                fingerprintedFrames, envelope.finish(), raster.image(levels.frames()));
    }

    /** The first bytes of the PCM, up to a limit, in an array grown as they come. */
    private static final class Fingerprint {
        private final int limit;
        private byte[] data = new byte[64 << 10];
        private int size;

        Fingerprint(int limit) {
            this.limit = limit;
        }

        void add(byte[] bytes, int count) {
            int taken = Math.min(count, limit - size);
            if (taken <= 0) {
                return;
            }
            if (size + taken > data.length) {
                data = Arrays.copyOf(data, (int) Math.min(limit, Math.max(size + taken, 2L * data.length)));
            }
            System.arraycopy(bytes, 0, data, size, taken);
            size += taken;
        }

        int size() {
            return size;
        }

        byte[] bytes() {
            return size == data.length ? data : Arrays.copyOf(data, size);
        }
    }
}

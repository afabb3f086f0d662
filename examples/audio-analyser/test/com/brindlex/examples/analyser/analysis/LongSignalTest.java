package com.brindlex.examples.analyser.analysis;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * What a long signal leaves behind: a spectrogram and an envelope folded to
 * a bounded size that still show each event at its time, and a true peak
 * whose shortcuts give what the full interpolation gives. Needs no display.
 */
class LongSignalTest {
    private static final double RATE = 44100;

    @Test
    void spectrogramOfALongSignalIsFoldedAndKeepsItsClickInPlace() {
        int fft = Spectrum.SIZE;
        int hop = Spectrum.HOP;
        SpectrogramRaster raster = new SpectrogramRaster(RATE, fft, hop);
        int frames = 10 * SpectrogramRaster.MOST_COLUMNS + 123;
        int click = frames * 3 / 4;
        int bin = (int) Math.round(1000 / (RATE / fft));
        float[] quiet = new float[fft / 2];
        float[] loud = new float[fft / 2];
        loud[bin] = fft / 4f;  // a full-scale 1 kHz sine's peak
        for (int f = 0; f < frames; f++) {
            raster.add(f == click ? loud : quiet);
            assertTrue(raster.columns() <= SpectrogramRaster.MOST_COLUMNS, "columns after frame " + f);
        }
        long pcmFrames = (long) (frames - 1) * hop + fft;
        BufferedImage image = raster.image(pcmFrames);
        int expectedX = (int) ((click * (double) hop + fft / 2.0) / pcmFrames * SpectrogramRaster.WIDTH);
        int lit = 0;
        for (int x = 0; x < SpectrogramRaster.WIDTH; x++) {
            boolean bright = false;
            for (int y = 0; y < SpectrogramRaster.HEIGHT; y++) {
                bright |= (image.getRGB(x, y) & 0xFFFFFF) == (ColourMap.rgb(1) & 0xFFFFFF);
            }
            if (bright) {
                lit++;
                assertTrue(Math.abs(x - expectedX) <= 1, "the click at x " + x + ", expected near " + expectedX);
            }
        }
        assertTrue(lit >= 1 && lit <= 2, lit + " columns show the click");
    }

    @Test
    void envelopeOfALongSignalIsFoldedWithItsLevelsAndPeaksInPlace() {
        Envelope envelope = new Envelope(RATE);
        int samples = 7 * Envelope.MOST_BLOCKS * envelope.blockFramesNow() + 1234;
        int spike = samples / 3;
        int dip = samples * 5 / 6;
        float[] chunk = new float[4096];
        for (int at = 0; at < samples; at += chunk.length) {
            int n = Math.min(chunk.length, samples - at);
            for (int i = 0; i < n; i++) {
                int s = at + i;
                chunk[i] = s == spike ? 0.9f : s == dip ? -0.7f : (s % 2 == 0 ? 0.5f : -0.5f);
            }
            envelope.add(chunk, n);
            assertTrue(envelope.blocks() <= Envelope.MOST_BLOCKS, "blocks after sample " + (at + n));
        }
        envelope.finish();
        int blocks = envelope.blocks();
        assertTrue(blocks > Envelope.MOST_BLOCKS / 2, blocks + " blocks");
        int highest = 0;
        int lowest = 0;
        for (int b = 0; b < blocks; b++) {
            highest = envelope.high(b) > envelope.high(highest) ? b : highest;
            lowest = envelope.low(b) < envelope.low(lowest) ? b : lowest;
            if (b != highest && b != lowest && b < blocks - 1) {
                assertEquals(0.5, envelope.rms(b), 1e-6, "RMS of block " + b);
            }
        }
        assertEquals(0.9f, envelope.high(highest));
        assertEquals(-0.7f, envelope.low(lowest));
        int blockFrames = envelope.blockFramesNow();
        assertEquals(spike / blockFrames, highest);
        assertEquals(dip / blockFrames, lowest);
    }

    @Test
    void truePeakShortcutsFindWhatTheFullInterpolationFinds() {
        Random random = new Random(25);
        // Noise with many samples at the peak (clipped), a sine near the top of the band, and quiet noise with one
        // loud burst: the cases where skipping could drop the value that sets the peak.
        short[][] signals = new short[3][2 * 200_000];
        for (int i = 0; i < signals[0].length; i++) {
            signals[0][i] = (short) Math.max(-16000, Math.min(16000, random.nextGaussian() * 12000));
            signals[1][i] = (short) Math.round(20000 * Math.sin(2 * Math.PI * 19_000 / RATE * (i / 2) + (i % 2)));
            boolean burst = i > 250_000 && i < 250_400;
            signals[2][i] = (short) Math.round(random.nextGaussian() * (burst ? 9000 : 300));
        }
        for (short[] signal : signals) {
            TruePeak truePeak = new TruePeak(2);
            for (int at = 0; at < signal.length; at += 2 * 5000) {
                short[] chunk = java.util.Arrays.copyOfRange(signal, at, Math.min(signal.length, at + 2 * 5000));
                truePeak.add(chunk, chunk.length / 2);
            }
            assertEquals(20 * Math.log10(fullInterpolationPeak(signal, 2)), truePeak.dbtp(), 0);
        }
    }

    /** Every value between the samples, each summed over every tap, and the samples themselves. */
    private static double fullInterpolationPeak(short[] interleaved, int channels) {
        int taps = TruePeak.COEFFICIENTS[0].length;
        double peak = 0;
        for (int c = 0; c < channels; c++) {
            int frames = interleaved.length / channels;
            double[] line = new double[taps + frames];
            for (int f = 0; f < frames; f++) {
                line[taps + f] = interleaved[f * channels + c] / 32768.0;
                peak = Math.max(peak, Math.abs(line[taps + f]));
            }
            for (int i = taps; i < line.length; i++) {
                for (double[] phase : TruePeak.COEFFICIENTS) {
                    double sum = 0;
                    for (int k = 0; k < taps; k++) {
                        sum += phase[k] * line[i - k];
                    }
                    peak = Math.max(peak, Math.abs(sum));
                }
            }
        }
        return peak;
    }
}

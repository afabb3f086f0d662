package com.brindlex.examples.analyser.analysis;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Integrated loudness, loudness range and true peak on the test signals of EBU
 * Tech 3341 and Tech 3342, synthesised here as those documents describe them,
 * with the documents' tolerances. Needs no display.
 */
class LoudnessTest {
    private static final int RATE = 48000;

    /** A stretch of 1 kHz sine: its length and each channel's peak level in dBFS (null: silent channel). */
    private static final class Part {
        final double seconds;
        final Double[] dbfs;

        Part(double seconds, Double... dbfs) {
            this.seconds = seconds;
            this.dbfs = dbfs;
        }
    }

    private static Part stereo(double seconds, double dbfs) {
        return new Part(seconds, dbfs, dbfs);
    }

    static Stream<Arguments> integratedCases() {
        return Stream.of(
                Arguments.of("3341 case 1: -23 dBFS", -23.0, new Part[] {stereo(20, -23)}),
                Arguments.of("3341 case 2: -33 dBFS", -33.0, new Part[] {stereo(20, -33)}),
                Arguments.of("3341 case 3: relative gate", -23.0,
                        new Part[] {stereo(10, -36), stereo(60, -23), stereo(10, -36)}),
                Arguments.of("3341 case 4: both gates", -23.0, new Part[] {stereo(10, -72), stereo(10, -36),
                    stereo(60, -23), stereo(10, -36), stereo(10, -72)}),
                Arguments.of("3341 case 5: level steps", -23.0,
                        new Part[] {stereo(20, -26), stereo(20.1, -20), stereo(20, -26)}),
                // L R C LFE Ls Rs: the LFE carries a loud tone that must not count.
                Arguments.of("3341 case 6: 5.1 weights", -23.0,
                        new Part[] {new Part(20, -28.0, -28.0, -24.0, -10.0, -30.0, -30.0)}),
                Arguments.of("5.0 weights", -23.0, new Part[] {new Part(20, -28.0, -28.0, -24.0, -30.0, -30.0)}),
                // One channel counts once: a mono -23 dBFS sine is half the power of the stereo one.
                Arguments.of("mono", -26.01, new Part[] {new Part(20, -23.0)}),
                Arguments.of("one channel of two silent", -26.01, new Part[] {new Part(20, -23.0, null)}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("integratedCases")
    void integratedLoudness(String name, double expectedLufs, Part[] parts) {
        Loudness loudness = measure(parts, new Loudness(parts[0].dbfs.length, RATE));
        assertEquals(expectedLufs, loudness.integratedLufs(), 0.1);
    }

    static Stream<Arguments> rangeCases() {
        return Stream.of(
                Arguments.of("3342 case 1", 10.0, new Part[] {stereo(20, -20), stereo(20, -30)}),
                Arguments.of("3342 case 2", 5.0, new Part[] {stereo(20, -20), stereo(20, -15)}),
                Arguments.of("3342 case 3", 20.0, new Part[] {stereo(20, -40), stereo(20, -20)}),
                Arguments.of("3342 case 4", 15.0, new Part[] {stereo(20, -50), stereo(20, -35), stereo(20, -20),
                    stereo(20, -35), stereo(20, -50)}),
                Arguments.of("steady tone", 0.0, new Part[] {stereo(20, -23)}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("rangeCases")
    void loudnessRange(String name, double expectedLu, Part[] parts) {
        Loudness loudness = measure(parts, new Loudness(2, RATE));
        assertEquals(expectedLu, loudness.rangeLu(), 1.0);
    }

    @Test
    void whatCannotBeMeasuredHasNoValue() {
        // Silence passes no gate; under 0.4 s there is no block; under 3 s no short-term window.
        Loudness silent = measure(new Part[] {stereo(10, Double.NEGATIVE_INFINITY)}, new Loudness(2, RATE));
        assertTrue(Double.isNaN(silent.integratedLufs()));
        assertTrue(Double.isNaN(silent.rangeLu()));
        Loudness tooShort = measure(new Part[] {stereo(0.35, -20)}, new Loudness(2, RATE));
        assertTrue(Double.isNaN(tooShort.integratedLufs()));
        Loudness noRange = measure(new Part[] {stereo(2.5, -20)}, new Loudness(2, RATE));
        assertEquals(-20.0, noRange.integratedLufs(), 0.1);
        assertTrue(Double.isNaN(noRange.rangeLu()));
    }

    @Test
    void theSameAtEveryCommonRate() {
        for (int rate : new int[] {22050, 32000, 44100, 48000, 88200, 96000, 192000}) {
            Loudness loudness = new Loudness(2, rate);
            feed(sine(2, rate, 1000, 0, new Double[] {-23.0, -23.0}, 10), 2, loudness::add);
            assertEquals(-23.0, loudness.integratedLufs(), 0.05, rate + " Hz");
        }
    }

    @Test
    void kWeightingAt48kHzIsTheStandardsFilter() {
        // The two biquads as ITU-R BS.1770-4 prints them for 48 kHz (a0 = 1).
        double[][] printed = {{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
            0.73248077421585}, {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}};
        KWeighting filter = new KWeighting(48000);
        double[][] state = new double[2][2];
        for (int n = 0; n < 4800; n++) {
            double x = n == 0 ? 1 : 0;
            for (int stage = 0; stage < 2; stage++) {
                double[] c = printed[stage];
                double y = c[0] * x + state[stage][0];
                state[stage][0] = c[1] * x - c[3] * y + state[stage][1];
                state[stage][1] = c[2] * x - c[4] * y;
                x = y;
            }
            assertEquals(x, filter.filter(n == 0 ? 1 : 0), 1e-6, "impulse response at " + n);
        }
    }

    static Stream<Arguments> truePeakCases() {
        // Tech 3341 cases 15 to 19: a sine at a fraction of the rate and a starting phase, whose samples miss its
        // peak by a known amount. Tolerance +0.2 / -0.4 dB. The sine fades in and out over 10 ms: a tone that starts
        // on a step rings above its own peak when reconstructed, which is not what these cases measure.
        return Stream.of(
                Arguments.of("case 15: fs/4, 0 degrees", 4, 0.0, -6.0, -6.0),
                Arguments.of("case 16: fs/4, 45 degrees", 4, 45.0, -6.0, -9.01),
                Arguments.of("case 17: fs/6, 60 degrees", 6, 60.0, -6.0, -7.25),
                Arguments.of("case 18: fs/8, 67.5 degrees", 8, 67.5, -6.0, -6.69),
                Arguments.of("case 19: fs/4, 45 degrees, +3 dBTP", 4, 45.0, 3.0, -0.01));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("truePeakCases")
    void truePeakBetweenTheSamples(String name, int divisor, double phaseDegrees, double dbtp, double sampleDbfs) {
        short[] pcm = sine(1, RATE, (double) RATE / divisor, phaseDegrees, new Double[] {dbtp}, 1);
        int fade = RATE / 100;
        for (int f = 0; f < fade; f++) {
            double gain = 0.5 - 0.5 * Math.cos(Math.PI * f / fade);
            pcm[f] = (short) Math.round(pcm[f] * gain);
            pcm[pcm.length - 1 - f] = (short) Math.round(pcm[pcm.length - 1 - f] * gain);
        }
        TruePeak truePeak = new TruePeak(1);
        Levels levels = new Levels(1);
        feed(pcm, 1, truePeak::add);
        feed(pcm, 1, levels::add);
        double measured = truePeak.dbtp();
        assertTrue(measured >= dbtp - 0.4 && measured <= dbtp + 0.2, () -> measured + " dBTP");
        assertEquals(sampleDbfs, levels.samplePeakDbfs(), 0.02);
        assertTrue(measured >= levels.samplePeakDbfs());
    }

    @Test
    void truePeakOfEachChannelAndOfSilence() {
        TruePeak silent = new TruePeak(2);
        feed(new short[2 * RATE], 2, silent::add);
        assertEquals(Double.NEGATIVE_INFINITY, silent.dbtp());
        // The loudest channel's peak, wherever it lies in the frame.
        TruePeak third = new TruePeak(6);
        feed(sine(6, RATE, RATE / 4.0, 45, new Double[] {null, null, -3.0, null, null, null}, 1), 6, third::add);
        assertEquals(-3.0, third.dbtp(), 0.1);
        // A peak between the samples after a long passage with a higher sample: blocks that cannot beat the peak
        // so far are passed over, and this one must not be.
        short[] quiet = sine(1, RATE, 1000, 0, new Double[] {-12.0}, 5);
        quiet[RATE] = (short) (32768 * Math.pow(10, -7.0 / 20));
        short[] burst = sine(1, RATE, RATE / 4.0, 45, new Double[] {-6.0}, 0.01);
        short[] both = Arrays.copyOf(quiet, quiet.length + burst.length);
        System.arraycopy(burst, 0, both, quiet.length, burst.length);
        TruePeak late = new TruePeak(1);
        feed(both, 1, late::add);
        assertEquals(-6.0, late.dbtp(), 0.4);
    }

    private static Loudness measure(Part[] parts, Loudness loudness) {
        for (Part p : parts) {
            feed(sine(p.dbfs.length, RATE, 1000, 0, p.dbfs, p.seconds), p.dbfs.length, loudness::add);
        }
        return loudness;
    }

    private interface Sink {
        void add(short[] samples, int frames);
    }

    /** Hands interleaved PCM of the given channels over in uneven chunks of whole frames, as a decoder does. */
    private static void feed(short[] pcm, int channels, Sink sink) {
        int[] chunkFrames = {4096, 1, 777, 16384};
        int frames = pcm.length / channels;
        for (int f = 0, k = 0; f < frames; k++) {
            int count = Math.min(frames - f, chunkFrames[k % chunkFrames.length]);
            sink.add(Arrays.copyOfRange(pcm, f * channels, (f + count) * channels), count);
            f += count;
        }
    }

    /** A sine on each channel at its peak level (null: silent), as interleaved 16-bit PCM. */
    private static short[] sine(int channels, double rate, double hz, double phaseDegrees, Double[] dbfs,
            double seconds) {
        int frames = (int) Math.round(seconds * rate);
        short[] pcm = new short[frames * channels];
        for (int c = 0; c < channels; c++) {
            if (dbfs[c] == null || dbfs[c] == Double.NEGATIVE_INFINITY) {
                continue;
            }
            double amplitude = 32768 * Math.pow(10, dbfs[c] / 20);
            for (int f = 0; f < frames; f++) {
                double v = amplitude * Math.sin(2 * Math.PI * hz * f / rate + Math.toRadians(phaseDegrees));
                pcm[f * channels + c] = (short) Math.max(-32768, Math.min(32767, Math.round(v)));
            }
        }
        return pcm;
    }
}

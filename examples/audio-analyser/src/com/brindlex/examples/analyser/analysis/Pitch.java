package com.brindlex.examples.analyser.analysis;

import com.brindlex.morvantik.math.NativeFFT;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The pitch of a mono signal between {@link #LOWEST_HZ} and {@link #HIGHEST_HZ},
 * or none when it has no clear one (noise, hiss, cymbals, clicks, silence).
 *
 * <p>Each frame is judged by the periodicity of the waveform itself, not by its
 * spectrum: the cumulative mean normalised difference function of the YIN
 * method (de Cheveigné and Kawahara), computed from a cross-correlation through
 * the native real FFT. A period shows as a dip of the function towards 0; a
 * sound without one stays near 1. Working on the waveform copes with what
 * defeats a harmonic search on the spectrum: a low string whose fundamental is
 * weak and whose partials are stretched (its period still repeats, only less
 * exactly), and a short, bright top note with two or three partials. Octave
 * errors are kept off by taking the shortest lag whose dip is nearly as deep as
 * the deepest (a period's multiples dip as deep as the period; its half does
 * not), and by judging a dip beyond the highest frequency as "too high" rather
 * than falling back on its multiple.
 *
 * <p>Over the whole signal, the note held longest and clearest wins: each
 * frame within {@link #FRAME_RANGE_DB} of the loudest votes for its nearest
 * note with its clarity (1 for a perfect period, falling to 0 at
 * {@link #PERIODIC}), and that note is the pitch when it gathers at least
 * {@link #CLEAR_SHARE} of a vote per frame, aperiodic frames included. Votes
 * do not grow with loudness, so a noisy attack louder than the note it starts
 * does not outvote it, and a drum's body tone that rings faintly periodic
 * for a moment after a noisy hit does not become a note. The frequency is the
 * clarity-weighted median of the frames that voted for the note.
 *
 * <p>Frames are two periods of the lowest frequency (100 ms) side by side, as
 * short as a bright top note allows; each keeps three numbers, so a long file
 * costs a few megabytes here at the most. Not thread-safe; one instance per
 * signal.
 */
final class Pitch implements AutoCloseable {
    static final double LOWEST_HZ = 20;
    static final double HIGHEST_HZ = 5000;

    /** A frame is periodic when its deepest dip goes below this (a sustained note's dips lie under 0.15). */
    private static final double PERIODIC = 0.35;
    /** A shorter lag wins over the deepest dip when within this of it (and below {@link #PERIODIC}). */
    private static final double OCTAVE_TOLERANCE = 0.1;
    /** Frames quieter than this below the loudest take no part (a decaying note's tail, a room's noise). */
    private static final double FRAME_RANGE_DB = 30;
    /** Frames quieter than this (dBFS, RMS) are silence. */
    private static final double SILENCE_DBFS = -90;
    /** The winning note's votes, as a share of the frames that vote, for the pitch to be clear. */
    private static final double CLEAR_SHARE = 0.4;

    private final double sampleRate;
    /** Frames per difference window: a little over one period of the lowest frequency. */
    private final int window;
    private final int shortestLag;
    private final int longestLag;
    private final int fftSize;
    private final long setup;

    private final float[] pending;
    private int pendingCount;
    private final float[] a;
    private final float[] b;
    private final double[] difference;
    private final double[] prefixSquares;
    private final List<float[]> frames = new ArrayList<>();

    Pitch(double sampleRate) {
        this.sampleRate = sampleRate;
        // One lag beyond the lowest frequency's period, so that a dip there is still a local minimum.
        window = (int) Math.ceil(sampleRate / LOWEST_HZ) + 2;
        longestLag = window - 1;
        // Lags down to two frames (the Nyquist frequency) are looked at, so that a pitch above the range is seen as
        // such instead of as one of its sub-octaves within it.
        shortestLag = 2;
        // The correlation of window frames against 2 * window frames, without wrapping around.
        fftSize = Integer.highestOneBit(2 * window - 1) << 1;
        setup = NativeFFT.init(fftSize);
        pending = new float[2 * window];
        a = new float[fftSize];
        b = new float[fftSize];
        difference = new double[window + 1];
        prefixSquares = new double[2 * window + 1];
    }

    /** Adds mono samples on the scale -1..1. */
    void add(float[] mono, int count) {
        for (int i = 0; i < count; i++) {
            pending[pendingCount++] = mono[i];
            if (pendingCount == pending.length) {
                analysePending();
                pendingCount = 0;
            }
        }
    }

    /**
     * The pitch in hertz, within {@link #LOWEST_HZ}..{@link #HIGHEST_HZ}, or
     * NaN when there is no clear one. Call once, after the last {@link #add}.
     */
    double estimate() {
        if (frames.isEmpty() && pendingCount > 0) {
            // A signal shorter than one frame: judged once, padded with silence.
            Arrays.fill(pending, pendingCount, pending.length, 0f);
            analysePending();
        }
        return decide(frames);
    }

    /** The pitch decided from frames of (hertz or NaN, RMS level, clarity); see the class comment. */
    static double decide(List<float[]> frames) {
        double loudest = 0;
        for (float[] f : frames) {
            loudest = Math.max(loudest, f[1]);
        }
        double floor = Math.max(loudest * Math.pow(10, -FRAME_RANGE_DB / 20), Math.pow(10, SILENCE_DBFS / 20));
        if (loudest < floor) {
            return Double.NaN;
        }
        double total = 0;
        double[] votes = new double[128];
        for (float[] f : frames) {
            if (f[1] < floor) {
                continue;
            }
            total += 1;
            if (!Float.isNaN(f[0])) {
                votes[midiNote(f[0])] += f[2];
            }
        }
        int best = 0;
        for (int n = 1; n < votes.length; n++) {
            if (votes[n] > votes[best]) {
                best = n;
            }
        }
        if (votes[best] == 0 || votes[best] < CLEAR_SHARE * total) {
            return Double.NaN;
        }
        List<float[]> voters = new ArrayList<>();
        for (float[] f : frames) {
            if (f[1] >= floor && !Float.isNaN(f[0]) && midiNote(f[0]) == best) {
                voters.add(f);
            }
        }
        voters.sort((x, y) -> Float.compare(x[0], y[0]));
        double half = votes[best] / 2;
        double sum = 0;
        for (float[] f : voters) {
            sum += f[2];
            if (sum >= half) {
                return f[0];
            }
        }
        return voters.get(voters.size() - 1)[0];
    }

    /** The nearest MIDI note number (A4 = 69) of a frequency within the search range. */
    static int midiNote(double hertz) {
        return (int) Math.round(69 + 12 * Math.log(hertz / 440) / Math.log(2));
    }

    /** Judges the 2 * window pending frames: one entry of (hertz or NaN, RMS level, clarity). */
    private void analysePending() {
        prefixSquares[0] = 0;
        for (int i = 0; i < pending.length; i++) {
            prefixSquares[i + 1] = prefixSquares[i] + (double) pending[i] * pending[i];
        }
        float rms = (float) Math.sqrt(prefixSquares[pending.length] / pending.length);
        frames.add(rms > 0 ? period(rms) : new float[] {Float.NaN, 0, 0});
    }

    /** The frame's (fundamental in hertz, rms, clarity), NaN and 0 when it has no clear period within the range. */
    private float[] period(float rms) {
        float[] aperiodic = {Float.NaN, rms, 0};
        Arrays.fill(a, 0f);
        System.arraycopy(pending, 0, a, 0, window);
        Arrays.fill(b, 0f);
        System.arraycopy(pending, 0, b, 0, pending.length);
        float[][] fa = NativeFFT.realFFT(setup, true, fftSize, a, null);
        float[][] fb = NativeFFT.realFFT(setup, true, fftSize, b, null);
        // r(lag) = sum over j < window of x[j] x[j + lag]: the inverse of conj(A) B.
        float[] re = new float[fftSize];
        float[] im = new float[fftSize];
        for (int k = 0; k <= fftSize / 2; k++) {
            re[k] = fa[0][k] * fb[0][k] + fa[1][k] * fb[1][k];
            im[k] = fa[0][k] * fb[1][k] - fa[1][k] * fb[0][k];
        }
        float[] r = NativeFFT.realFFT(setup, false, fftSize, re, im)[0];

        // The cumulative mean normalised difference d'(lag), lag 1..longestLag + 1.
        double e0 = prefixSquares[window];
        double running = 0;
        for (int lag = 1; lag <= longestLag + 1; lag++) {
            double eLag = prefixSquares[lag + window] - prefixSquares[lag];
            double d = Math.max(0, e0 + eLag - 2 * r[lag]);
            running += d;
            difference[lag] = running > 0 ? d * lag / running : 1;
        }

        // Dips are compared by the depth of the parabola through them: a period of a few frames falls between two
        // lags, and its nearest lag alone would look shallower than its multiples.
        int deepest = -1;
        for (int lag = shortestLag; lag <= longestLag; lag++) {
            if (isDip(lag) && (deepest < 0 || depth(lag) < depth(deepest))) {
                deepest = lag;
            }
        }
        if (deepest < 0 || depth(deepest) >= PERIODIC) {
            return aperiodic;
        }
        int chosen = deepest;
        for (int lag = shortestLag; lag < deepest; lag++) {
            if (isDip(lag) && depth(lag) < PERIODIC && depth(lag) <= depth(deepest) + OCTAVE_TOLERANCE) {
                chosen = lag;
                break;
            }
        }
        double hertz = sampleRate / (chosen + parabolicOffset(chosen));
        if (hertz < LOWEST_HZ || hertz > HIGHEST_HZ) {
            return aperiodic;
        }
        return new float[] {(float) hertz, rms, (float) (1 - depth(chosen) / PERIODIC)};
    }

    /** A local minimum of d' (the lower of two equal neighbours counts once). */
    private boolean isDip(int lag) {
        return difference[lag] < difference[lag - 1] && difference[lag] <= difference[lag + 1];
    }

    /** The vertex of the parabola through d' around a dip, within half a lag of it. */
    private double parabolicOffset(int lag) {
        double l = difference[lag - 1];
        double c = difference[lag];
        double r = difference[lag + 1];
        double curvature = l - 2 * c + r;
        if (curvature <= 0) {
            return 0;
        }
        return Math.max(-0.5, Math.min(0.5, 0.5 * (l - r) / curvature));
    }

    /** The value of d' at the vertex of the parabola through a dip (never below 0, never above the dip itself). */
    private double depth(int lag) {
        double l = difference[lag - 1];
        double c = difference[lag];
        double r = difference[lag + 1];
        double curvature = l - 2 * c + r;
        if (curvature <= 0) {
            return c;
        }
        double offset = Math.max(-0.5, Math.min(0.5, 0.5 * (l - r) / curvature));
        return Math.max(0, Math.min(c, c - 0.25 * (l - r) * offset));
    }

    @Override
    public void close() {
        NativeFFT.destroy(setup);
    }
}

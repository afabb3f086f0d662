package com.brindlex.testing;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Records what the test desktop's sound server plays: the null sink's monitor
 * (LAYER_TEST_NULL_SINK_MONITOR, set by gui-desktop-session) through parec, as
 * 16-bit samples of the left channel at {@link #RATE}, with the time each block
 * arrived, so a test can ask what was audible when. (One channel of the stereo
 * sink rather than a mono recording: the server's downmix would change levels.)
 */
public final class SoundMonitor implements AutoCloseable {
    public static final int RATE = 48000;
    /** Full scale of a sample. */
    public static final double FULL_SCALE = 32768.0;

    private final Process parec;
    private final Thread reader;
    private short[] samples = new short[RATE * 4];
    private int count;
    /** Pairs of (samples recorded so far, System.nanoTime() when they had arrived). */
    private final List<long[]> arrivals = new ArrayList<>();

    private SoundMonitor(Process parec) {
        this.parec = parec;
        this.reader = new Thread(this::read, "sound-monitor");
        reader.setDaemon(true);
        reader.start();
    }

    /** Starts recording at once. */
    public static SoundMonitor start() throws IOException {
        String monitor = System.getenv("LAYER_TEST_NULL_SINK_MONITOR");
        if (monitor == null) throw new IllegalStateException("run this test in gui-desktop-session");
        // A short fragment: blocks arrive every 10 ms, so their arrival times place the sound in time.
        ProcessBuilder builder = new ProcessBuilder("parec", "-d", monitor, "--raw", "--format=s16le",
                "--channels=2", "--rate=" + RATE, "--latency-msec=10").redirectError(ProcessBuilder.Redirect.INHERIT);
        // The recorder is not under test: without the sanitizer runtime that a sanitized JVM preloads
        // (parec records nothing with it).
        builder.environment().remove("LD_PRELOAD");
        return new SoundMonitor(builder.start());
    }

    private void read() {
        byte[] block = new byte[4096];
        // Bytes of a frame (left and right, little-endian) that a read split.
        byte[] frame = new byte[4];
        int inFrame = 0;
        try (InputStream in = parec.getInputStream()) {
            int n;
            while ((n = in.read(block)) > 0) {
                long now = System.nanoTime();
                synchronized (this) {
                    for (int i = 0; i < n; i++) {
                        frame[inFrame++] = block[i];
                        if (inFrame == 4) {
                            append((short) ((frame[1] << 8) | (frame[0] & 0xff)));
                            inFrame = 0;
                        }
                    }
                    arrivals.add(new long[] {count, now});
                    notifyAll();
                }
            }
        } catch (IOException e) {
            // parec ended: the recording is complete
        }
    }

    private void append(short sample) {
        if (count == samples.length) samples = Arrays.copyOf(samples, samples.length * 2);
        samples[count++] = sample;
    }

    /** How many samples have been recorded. */
    public synchronized int position() {
        return count;
    }

    /** Waits until at least `n` samples are there, for at most 10 s. */
    public synchronized void awaitSamples(int n) throws InterruptedException {
        long end = System.nanoTime() + 10_000_000_000L;
        while (count < n) {
            long left = end - System.nanoTime();
            if (left <= 0) throw new AssertionError("the monitor recorded only " + count + " of " + n + " samples");
            wait(Math.max(1, left / 1_000_000));
        }
    }

    /** Waits for the next `ms` milliseconds of sound and returns where they start. */
    public int recordFor(long ms) throws InterruptedException {
        int from = position();
        awaitSamples(from + (int) (ms * RATE / 1000));
        return from;
    }

    public synchronized short[] samples(int from, int to) {
        return Arrays.copyOfRange(samples, from, to);
    }

    /** When sample `index` arrived, by System.nanoTime(). */
    public synchronized long arrivalNanos(int index) {
        for (long[] arrival : arrivals) {
            if (arrival[0] > index) return arrival[1] - (arrival[0] - index) * 1_000_000_000L / RATE;
        }
        throw new IllegalArgumentException("sample " + index + " has not been recorded");
    }

    /** The index of the sample that arrived at `nanos` (System.nanoTime()), or -1 when none has yet. */
    public synchronized int indexAt(long nanos) {
        for (long[] arrival : arrivals) {
            if (arrival[1] >= nanos) {
                long index = arrival[0] - (arrival[1] - nanos) * RATE / 1_000_000_000L;
                return (int) Math.max(0, index);
            }
        }
        return -1;
    }

    /** The root mean square of samples, relative to full scale. */
    public static double rms(short[] x) {
        double sum = 0;
        for (short s : x) sum += (double) s * s;
        return x.length == 0 ? 0 : Math.sqrt(sum / x.length) / FULL_SCALE;
    }

    /** The share of the signal's power at `hz` (Goertzel), 0 to 1. */
    public static double powerShareAt(short[] x, double hz) {
        double w = 2 * Math.PI * hz / RATE;
        double coefficient = 2 * Math.cos(w);
        double s1 = 0;
        double s2 = 0;
        double total = 0;
        for (short sample : x) {
            double s0 = sample + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
            total += (double) sample * sample;
        }
        double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // A pure sine of n samples gives power = total * n / 2.
        return total == 0 ? 0 : power / (total * x.length / 2.0);
    }

    /** The frequency of a clean tone from its rising zero crossings, interpolated; NaN without two. */
    public static double frequency(short[] x) {
        double first = Double.NaN;
        double last = Double.NaN;
        int crossings = 0;
        for (int i = 1; i < x.length; i++) {
            if (x[i - 1] < 0 && x[i] >= 0) {
                double at = i - 1 + (double) -x[i - 1] / (x[i] - x[i - 1]);
                if (crossings == 0) first = at;
                last = at;
                crossings++;
            }
        }
        return crossings < 2 ? Double.NaN : (crossings - 1) * RATE / (last - first);
    }

    /** The first sample from `from` on whose magnitude exceeds `level` (of full scale), or -1. */
    public synchronized int firstAbove(int from, double level) {
        double threshold = level * FULL_SCALE;
        for (int i = from; i < count; i++) {
            if (Math.abs(samples[i]) > threshold) return i;
        }
        return -1;
    }

    @Override
    public void close() {
        parec.destroy();
        try {
            parec.waitFor();
            reader.join(2000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

import java.io.File;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.lang.reflect.Constructor;
import java.util.Arrays;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/**
 * Decoding 10-minute files to 16-bit PCM at their own rate, timed inside the JVM
 * after two warm-up runs; the contenders of one JVM alternate run by run.
 *
 * usage: java -cp CLASSPATH JavaSoundBench RUNS MODE FILE...
 *   MODE "layer": AudioSystem (the layer's reader and converter) and the
 *        decoding stream used directly (needs only the layer's jar);
 *   MODE "peer": AudioSystem with whatever providers the class path holds.
 * Output lines: "<contender> <file> <median wall s> <PCM bytes> <median CPU s of the thread>".
 *
 * usage: java -cp CLASSPATH JavaSoundBench check FILE
 *   decodes FILE through AudioSystem and compares it with the layer's decoding
 *   stream: equal bytes when the layer's providers took it, a close match
 *   (after aligning the decoders' delays) when another provider did.
 */
public final class JavaSoundBench {
    private static final AudioFormat.Encoding PCM = AudioFormat.Encoding.PCM_SIGNED;

    interface Contender {
        InputStream open(File file) throws Exception;
    }

    /** The decoding stream on the file packet stream, built by reflection: the peer's JVM does not have it. */
    static InputStream direct(File file) throws Exception {
        Class<?> format = Class.forName("com.brindlex.pelquor.CAAudioFormat");
        Object target = format.getConstructor(int.class, float.class, int.class, int.class, int.class, float.class,
                boolean.class).newInstance(0x6C70636D, -1f, 16, 2, 4, -1f, false);
        Class<?> peer = Class.forName("com.brindlex.pelquor.CANativePeerInputStream");
        InputStream packets = (InputStream) Class.forName("com.brindlex.pelquor.CAURLInputStream")
                .getConstructor(String.class).newInstance(file.toURI().toString());
        Constructor<?> codec = Class.forName("com.brindlex.pelquor.CACodecInputStream")
                .getConstructor(AudioFormat.class, peer);
        InputStream pcm = (InputStream) codec.newInstance(target, packets);
        return new java.io.FilterInputStream(pcm) {
            @Override
            public void close() throws java.io.IOException {
                try {
                    super.close();
                } finally {
                    packets.close();
                }
            }
        };
    }

    /** 16-bit little-endian PCM at the file's rate, asked for as the MP3 provider's users ask. */
    static AudioInputStream viaAudioSystem(File file) throws Exception {
        AudioInputStream encoded = AudioSystem.getAudioInputStream(file);
        AudioFormat source = encoded.getFormat();
        AudioFormat target = new AudioFormat(PCM, source.getSampleRate(), 16, source.getChannels(),
                2 * source.getChannels(), source.getSampleRate(), false);
        return AudioSystem.getAudioInputStream(target, encoded);
    }

    static long drain(InputStream in, byte[] sink) throws Exception {
        long bytes = 0;
        try (in) {
            for (int n; (n = in.read(sink, 0, sink.length)) >= 0; ) {
                bytes += n;
            }
        }
        return bytes;
    }

    public static void main(String[] args) throws Exception {
        if (args[0].equals("check")) {
            System.exit(check(new File(args[1])) ? 0 : 1);
        }
        int runs = Integer.parseInt(args[0]);
        boolean layer = args[1].equals("layer");
        String[] names = layer ? new String[] {"audiosystem", "direct"} : new String[] {"peer"};
        Contender[] contenders = layer ? new Contender[] {JavaSoundBench::viaAudioSystem, JavaSoundBench::direct}
                : new Contender[] {JavaSoundBench::viaAudioSystem};
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        byte[] sink = new byte[32768];
        for (int i = 2; i < args.length; i++) {
            File file = new File(args[i]);
            int n = contenders.length;
            double[][] wall = new double[n][runs];
            double[][] cpu = new double[n][runs];
            long[] bytes = new long[n];
            for (int r = -2; r < runs; r++) {
                for (int c = 0; c < n; c++) {
                    long start = System.nanoTime();
                    long cpuStart = threads.getCurrentThreadCpuTime();
                    bytes[c] = drain(contenders[c].open(file), sink);
                    if (r >= 0) {
                        cpu[c][r] = (threads.getCurrentThreadCpuTime() - cpuStart) / 1e9;
                        wall[c][r] = (System.nanoTime() - start) / 1e9;
                    }
                }
            }
            for (int c = 0; c < n; c++) {
                Arrays.sort(wall[c]);
                Arrays.sort(cpu[c]);
                System.out.printf("%s %s %.4f %d %.4f%n", names[c], file, wall[c][runs / 2], bytes[c],
                        cpu[c][runs / 2]);
            }
        }
    }

    /** Mono samples of 16-bit PCM in either byte order. */
    static double[] mono(byte[] pcm, AudioFormat format) {
        int channels = format.getChannels();
        int frames = pcm.length / (2 * channels);
        double[] out = new double[frames];
        for (int f = 0; f < frames; f++) {
            double sum = 0;
            for (int ch = 0; ch < channels; ch++) {
                int at = 2 * (f * channels + ch);
                int hi = format.isBigEndian() ? pcm[at] : pcm[at + 1];
                int lo = format.isBigEndian() ? pcm[at + 1] : pcm[at];
                sum += (short) ((hi << 8) | (lo & 0xFF));
            }
            out[f] = sum / channels;
        }
        return out;
    }

    static boolean check(File file) throws Exception {
        AudioInputStream encoded = AudioSystem.getAudioInputStream(file);
        String provider = encoded.getClass().getName().startsWith("com.brindlex.") ? "the layer"
                : "another provider (encoding " + encoded.getFormat().getEncoding() + ")";
        encoded.close();
        byte[] picked;
        AudioFormat format;
        try (AudioInputStream pcm = viaAudioSystem(file)) {
            format = pcm.getFormat();
            picked = pcm.readAllBytes();
        }
        byte[] ours;
        try (InputStream pcm = direct(file)) {
            ours = pcm.readAllBytes();
        }
        AudioFormat oursFormat = new AudioFormat(44100, 16, 2, true, false);
        if (Arrays.equals(picked, ours)) {
            System.out.printf("check %s: decoded by %s, equal to the layer's decoding stream%n", file.getName(),
                    provider);
            return true;
        }
        double[] a = mono(ours, oursFormat);
        double[] b = mono(picked, format);
        // The decoders' delays may differ: the lag that matches the first second best.
        int window = 44100;
        int bestLag = 0;
        double best = Double.MAX_VALUE;
        for (int lag = -2400; lag <= 2400; lag++) {
            double err = 0;
            for (int i = 5000; i < 5000 + window; i++) {
                double d = a[i] - b[i + lag];
                err += d * d;
            }
            if (err < best) {
                best = err;
                bestLag = lag;
            }
        }
        double signal = 0;
        double noise = 0;
        for (int i = Math.max(0, -bestLag); i < a.length && i + bestLag < b.length; i++) {
            signal += a[i] * a[i];
            double d = a[i] - b[i + bestLag];
            noise += d * d;
        }
        double snr = 10 * Math.log10(signal / Math.max(noise, 1e-9));
        boolean ok = snr > 40 && Math.abs(a.length - b.length) <= 2 * 1152 + Math.abs(bestLag);
        System.out.printf("check %s: decoded by %s, %s: %d frames against the layer's %d, delay %d frames,"
                + " %.1f dB signal to difference%n", file.getName(), provider, ok ? "matches" : "DOES NOT MATCH",
                b.length, a.length, bestLag, snr);
        return ok;
    }
}

import com.brindlex.pelquor.CACodecInputStream;
import com.brindlex.pelquor.CAAudioFormat;
import com.brindlex.pelquor.CAURLInputStream;
import java.io.File;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.Arrays;

/**
 * Decodes files to 16-bit stereo PCM through CAURLInputStream and
 * CACodecInputStream, timed inside the JVM after warm-up runs.
 * usage: java -cp native-layer.jar:. DecodeBench RUNS FILE...
 * Output lines: "java <file> <median wall seconds> <bytes> <median CPU seconds of the decoding thread>".
 */
public final class DecodeBench {
    private static long decode(String path, byte[] sink) throws Exception {
        CAAudioFormat target = new CAAudioFormat(CAAudioFormat.LINEAR_PCM, -1f, 16, 2, 4, -1f, false);
        long bytes = 0;
        try (CAURLInputStream file = new CAURLInputStream(new File(path).toURI().toString());
                CACodecInputStream pcm = new CACodecInputStream(target, file)) {
            for (int n; (n = pcm.read(sink, 0, sink.length)) >= 0; ) {
                bytes += n;
            }
        }
        return bytes;
    }

    public static void main(String[] args) throws Exception {
        int runs = Integer.parseInt(args[0]);
        byte[] sink = new byte[32768];
        for (int i = 1; i < args.length; i++) {
            try {
                measure(args[i], runs, sink);
            } catch (Exception e) {
                System.out.printf("java %s -1 -1 -1%n", args[i]);
                System.err.println(args[i] + ": " + e);
            }
        }
    }

    private static void measure(String path, int runs, byte[] sink) throws Exception {
        {
            long bytes = 0;
            for (int w = 0; w < 2; w++) {
                bytes = decode(path, sink);
            }
            ThreadMXBean threads = ManagementFactory.getThreadMXBean();
            double[] seconds = new double[runs];
            double[] cpu = new double[runs];
            for (int r = 0; r < runs; r++) {
                long start = System.nanoTime();
                long cpuStart = threads.getCurrentThreadCpuTime();
                bytes = decode(path, sink);
                cpu[r] = (threads.getCurrentThreadCpuTime() - cpuStart) / 1e9;
                seconds[r] = (System.nanoTime() - start) / 1e9;
            }
            Arrays.sort(seconds);
            Arrays.sort(cpu);
            System.out.printf("java %s %.4f %d %.4f%n", path, seconds[runs / 2], bytes, cpu[runs / 2]);
        }
    }
}

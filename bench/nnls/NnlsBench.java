import com.brindlex.morvantik.math.NNLS;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/** Median time of one NNLS.solve from Java, JNI call and array copies included. */
public final class NnlsBench {
    public static void main(String[] args) throws IOException {
        Path folder = Path.of(args[0]);
        int m = Integer.parseInt(args[1]);
        int n = Integer.parseInt(args[2]);
        int repetitions = Integer.parseInt(args[3]);
        float[] a0 = read(folder.resolve("a_" + m + "x" + n + ".f32"));
        float[] b0 = read(folder.resolve("b_" + m + "x" + n + ".f32"));
        float[] x = new float[n];
        for (int warm = 0; warm < 3; warm++) {
            NNLS.solve(a0.clone(), m, m, n, b0.clone(), x);
        }
        double[] micros = new double[repetitions];
        for (int r = 0; r < repetitions; r++) {
            float[] a = a0.clone();
            float[] b = b0.clone();
            long start = System.nanoTime();
            NNLS.solve(a, m, m, n, b, x);
            micros[r] = (System.nanoTime() - start) / 1000.0;
        }
        Arrays.sort(micros);
        System.out.printf("%.1f%n", micros[repetitions / 2]);
    }

    private static float[] read(Path path) throws IOException {
        ByteBuffer bytes = ByteBuffer.wrap(Files.readAllBytes(path)).order(ByteOrder.LITTLE_ENDIAN);
        float[] values = new float[bytes.remaining() / 4];
        bytes.asFloatBuffer().get(values);
        return values;
    }
}

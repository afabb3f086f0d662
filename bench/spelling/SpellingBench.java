import com.brindlex.core.lang.SpellCheckerOSX;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Finds every misspelt word of a text with SpellCheckerOSX.nativeCheck, each search starting
 * where the last misspelt word ended, and prints one line per run: seconds, calls, misspelt words.
 * usage: java -Djava.library.path=OUT -cp OUT/native-layer.jar:. SpellingBench TEXT RUNS
 */
public final class SpellingBench {
    public static void main(String[] args) throws Exception {
        String text = Files.readString(Path.of(args[0]), StandardCharsets.UTF_8);
        int runs = Integer.parseInt(args[1]);
        SpellCheckerOSX.nativeCheck("warm up the dictionary", 0, "en_US");
        double[] seconds = new double[runs];
        for (int run = 0; run < runs; run++) {
            long start = System.nanoTime();
            int calls = 0;
            int misspelt = 0;
            int offset = 0;
            while (true) {
                int[] range = SpellCheckerOSX.nativeCheck(text, offset, "en_US");
                calls++;
                if (range[0] < 0) {
                    break;
                }
                misspelt++;
                offset = range[0] + range[1];
            }
            seconds[run] = (System.nanoTime() - start) / 1e9;
            System.out.printf("run %d: %.3f s, %d calls, %d misspelt%n", run, seconds[run], calls, misspelt);
        }
        Arrays.sort(seconds);
        System.out.printf("median %.3f s%n", seconds[runs / 2]);
    }
}

package com.brindlex.examples.analyser;

import com.brindlex.examples.analyser.analysis.AnalysisWorkers;
import com.brindlex.examples.analyser.commandline.CommandLine;
import com.brindlex.examples.analyser.window.AnalyserWindow;
import java.lang.reflect.InvocationTargetException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.swing.SwingUtilities;

/**
 * Audio analyser: probes audio files, decodes them to 16-bit PCM, measures
 * their loudness, finds their strongest fundamental, fingerprints the PCM and
 * draws their waveform and spectrogram.
 *
 * With a display it opens its window; without one, or with
 * AUDIO_ANALYSER_NO_WINDOW=1 in the environment (or --no-window among the
 * arguments), it works on the command line and never touches the display.
 *
 * The input comes from the first argument or the AUDIO_ANALYSER_INPUT
 * environment variable (the bundle's launcher passes no command-line
 * arguments), else the sample that ships in the bundle's Resources folder. A
 * file gives a report; a folder gives a summary of every audio file below it.
 * Pictures and summaries go to AUDIO_ANALYSER_OUTPUT, else the user's
 * documents folder. Files are analysed side by side, one per processor, or
 * on as many workers as AUDIO_ANALYSER_WORKERS says.
 */
public final class Main {
    /** Set to 1 to stay on the command line when a display is there. */
    static final String NO_WINDOW_VARIABLE = "AUDIO_ANALYSER_NO_WINDOW";
    static final String NO_WINDOW_OPTION = "--no-window";

    private Main() {}

    public static void main(String[] args) {
        List<String> operands = new ArrayList<>();
        boolean noWindow = "1".equals(System.getenv(NO_WINDOW_VARIABLE));
        for (String arg : args) {
            if (arg.equals(NO_WINDOW_OPTION)) {
                noWindow = true;
            } else {
                operands.add(arg);
            }
        }
        Path input = inputFile(operands);
        int workers;
        try {
            workers = AnalysisWorkers.fromEnvironment();
        } catch (IllegalArgumentException e) {
            System.err.println("Audio Analyser: " + e.getMessage());
            System.exit(CommandLine.FAILED);
            return;
        }
        if (!noWindow && windowPossible()) {
            if (!openWindow(input)) {
                System.exit(CommandLine.FAILED);
            }
            return;
        }
        // Pictures are drawn without a display connection, even when DISPLAY is set.
        System.setProperty("java.awt.headless", "true");
        int status = CommandLine.run(input, outputFolder(), workers, System.out, System.err);
        if (status != CommandLine.OK) {
            System.exit(status);
        }
    }

    /**
     * A display is named and the Java runtime has its X11 toolkit (a headless
     * runtime has none). Decided before anything asks AWT, which fixes its
     * headless mode on first use.
     */
    private static boolean windowPossible() {
        String display = System.getenv("DISPLAY");
        return display != null && !display.isEmpty() && !"true".equals(System.getProperty("java.awt.headless"))
                && Files.exists(Path.of(System.getProperty("java.home"), "lib", "libawt_xawt.so"));
    }

    /**
     * False, with the reason on standard error, when the display cannot be
     * used after all. The JVM's graphics are unusable from then on (pictures
     * cannot be drawn either), so the caller stops.
     */
    private static boolean openWindow(Path input) {
        try {
            SwingUtilities.invokeAndWait(() -> AnalyserWindow.open(input));
            return true;
        } catch (InvocationTargetException e) {
            cannotOpenWindow(e.getCause());
        } catch (java.awt.AWTError | java.awt.HeadlessException e) {
            cannotOpenWindow(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        return false;
    }

    private static void cannotOpenWindow(Throwable reason) {
        System.err.println("Audio Analyser: cannot open the window: " + reason.getMessage() + "\nTo work on the command"
                + " line, set " + NO_WINDOW_VARIABLE + "=1 (./run " + NO_WINDOW_OPTION + ") or leave DISPLAY unset.");
    }

    private static Path inputFile(List<String> operands) {
        if (!operands.isEmpty()) {
            return Path.of(operands.get(0));
        }
        String fromEnvironment = System.getenv("AUDIO_ANALYSER_INPUT");
        if (fromEnvironment != null && !fromEnvironment.isEmpty()) {
            return Path.of(fromEnvironment);
        }
        return sample();
    }

    static Path sample() {
        return Path.of(System.getProperty("analyser.resources", "."), "sample.flac");
    }

    static Path outputFolder() {
        String fromEnvironment = System.getenv("AUDIO_ANALYSER_OUTPUT");
        if (fromEnvironment != null && !fromEnvironment.isEmpty()) {
            return Path.of(fromEnvironment);
        }
        return Path.of(System.getProperty("DocumentsDirectory", System.getProperty("user.home")), "Audio Analyser");
    }
}

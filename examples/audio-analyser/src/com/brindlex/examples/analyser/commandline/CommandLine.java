package com.brindlex.examples.analyser.commandline;

import com.brindlex.examples.analyser.analysis.Analyser;
import com.brindlex.examples.analyser.analysis.Analysis;
import com.brindlex.examples.analyser.analysis.AnalysisImage;
import com.brindlex.examples.analyser.analysis.AudioFiles;
import com.brindlex.examples.analyser.analysis.Report;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * The analyser on the terminal: a file gives its report and its picture; a
 * folder gives a picture per audio file below it (in the same sub-folders
 * under the output folder), a summary table and the same summary as CSV.
 */
public final class CommandLine {
    public static final int OK = 0;
    public static final int FAILED = 1;
    static final int NOT_AUDIO = 2;

    private CommandLine() {}

    /** Analyses a file or a folder; returns the exit status. */
    public static int run(Path input, Path outputFolder, PrintStream out, PrintStream err) {
        if (Files.isDirectory(input)) {
            return runFolder(input, outputFolder, out, err);
        }
        try {
            Progress progress = new Progress(out, "Decoding and analysing");
            Analysis a = Analyser.analyse(input, progress::update);
            progress.done();
            Path png = outputFolder.resolve(AudioFiles.baseName(input) + ".spectrogram.png");
            AnalysisImage.write(a, png);
            Report.print(Report.lines(a, png), out);
            return OK;
        } catch (UnsupportedAudioFileException e) {
            err.println("Not an audio file this analyser can read: " + e.getMessage());
            return NOT_AUDIO;
        } catch (IOException e) {
            err.println("Analysis failed: " + e.getMessage());
            return FAILED;
        }
    }

    private static int runFolder(Path folder, Path outputFolder, PrintStream out, PrintStream err) {
        List<Path> files;
        try {
            files = AudioFiles.below(folder);
        } catch (IOException e) {
            err.println("Cannot read the folder " + folder + ": " + e.getMessage());
            return FAILED;
        }
        if (files.isEmpty()) {
            err.println("No audio files below " + folder);
            return FAILED;
        }
        Summary summary = new Summary();
        Progress progress = new Progress(out, "Analysing");
        for (int i = 0; i < files.size(); i++) {
            Path file = files.get(i);
            String relative = folder.relativize(file).toString();
            int done = i;
            progress.update((double) i / files.size(), String.format("%d/%d %s", i + 1, files.size(), relative));
            try {
                Analysis a = Analyser.analyse(file, f -> progress.update((done + f) / files.size(),
                        String.format("%d/%d %s", done + 1, files.size(), relative)));
                Path relativeBase = folder.relativize(file.resolveSibling(AudioFiles.baseName(file)));
                AnalysisImage.write(a, outputFolder.resolve(relativeBase + ".spectrogram.png"));
                summary.add(new Summary.Row(relative, a, null));
            } catch (IOException | UnsupportedAudioFileException e) {
                summary.add(new Summary.Row(relative, null, Report.failureMessage(e)));
            }
        }
        progress.done();
        summary.print(out);
        Path name = folder.toAbsolutePath().normalize().getFileName();
        Path csv = outputFolder.resolve((name == null ? "root" : name.toString()) + ".summary.csv");
        try {
            summary.writeCsv(csv);
            out.println("Summary: " + csv.toAbsolutePath());
        } catch (IOException e) {
            err.println("Cannot write the summary " + csv + ": " + e.getMessage());
            return FAILED;
        }
        if (summary.failures() > 0) {
            err.println(summary.failures() + " of " + files.size() + " files could not be analysed");
            return FAILED;
        }
        return OK;
    }
}

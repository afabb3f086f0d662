package com.brindlex.examples.analyser.commandline;

import com.brindlex.examples.analyser.analysis.Analyser;
import com.brindlex.examples.analyser.analysis.Analysis;
import com.brindlex.examples.analyser.analysis.AnalysisImage;
import com.brindlex.examples.analyser.analysis.AnalysisWorkers;
import com.brindlex.examples.analyser.analysis.AudioFiles;
import com.brindlex.examples.analyser.analysis.Report;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Future;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * The analyser on the terminal: a file gives its report and its picture; a
 * folder gives a picture per audio file below it (in the same sub-folders
 * under the output folder), a summary table and the same summary as CSV, its
 * files analysed side by side on the {@link AnalysisWorkers}.
 */
public final class CommandLine {
    public static final int OK = 0;
    public static final int FAILED = 1;
    static final int NOT_AUDIO = 2;

    private CommandLine() {}

    /** Analyses a file, or a folder's files on {@code workers} threads side by side; returns the exit status. */
    public static int run(Path input, Path outputFolder, int workers, PrintStream out, PrintStream err) {
        if (Files.isDirectory(input)) {
            return runFolder(input, outputFolder, workers, out, err);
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

    private static int runFolder(Path folder, Path outputFolder, int workers, PrintStream out, PrintStream err) {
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
        Summary summary;
        try {
            summary = analyseAll(folder, files, outputFolder, workers, new Progress(out, "Analysing"));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            err.println("Analysis stopped");
            return FAILED;
        }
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

    /**
     * Analyses the files on up to {@code workers} threads, each file with its
     * picture, under one progress bar for them all; the summary's rows are in
     * the files' order, whichever finishes first. Only the measures of a
     * finished file are kept, never its pictures' data.
     */
    static Summary analyseAll(Path folder, List<Path> files, Path outputFolder, int workers, Progress bar)
            throws InterruptedException {
        FolderProgress progress = new FolderProgress(bar, files);
        ExecutorService pool = AnalysisWorkers.pool(Math.min(workers, files.size()), "analyser-worker", () -> {});
        try {
            List<Future<Summary.Row>> rows = new ArrayList<>();
            for (int i = 0; i < files.size(); i++) {
                int index = i;
                rows.add(pool.submit(() -> analyseOne(folder, files.get(index), outputFolder,
                        fraction -> progress.update(index, fraction), () -> progress.finished(index))));
            }
            Summary summary = new Summary();
            for (Future<Summary.Row> row : rows) {
                summary.add(outcome(row));
            }
            return summary;
        } finally {
            pool.shutdownNow();
            bar.done();
        }
    }

    private static Summary.Row analyseOne(Path folder, Path file, Path outputFolder, Analyser.Progress progress,
            Runnable finished) {
        String relative = folder.relativize(file).toString();
        try {
            Analysis a = Analyser.analyse(file, progress);
            Path relativeBase = folder.relativize(file.resolveSibling(AudioFiles.baseName(file)));
            AnalysisImage.write(a, outputFolder.resolve(relativeBase + ".spectrogram.png"));
            return new Summary.Row(relative, a.measuresOnly(), null);
        } catch (IOException | UnsupportedAudioFileException | RuntimeException e) {
            return new Summary.Row(relative, null, Report.failureMessage(e));
        } finally {
            finished.run();
        }
    }

    /** The row a worker made; an error that is no file's fault (out of memory, say) ends the run. */
    private static Summary.Row outcome(Future<Summary.Row> row) throws InterruptedException {
        try {
            return row.get();
        } catch (ExecutionException e) {
            if (e.getCause() instanceof Error) {
                throw (Error) e.getCause();
            }
            throw new IllegalStateException(e.getCause());
        }
    }
}

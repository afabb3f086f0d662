package com.brindlex.examples.analyser.window;

import com.brindlex.core.osx.ProcessInfo;
import com.brindlex.examples.analyser.analysis.Analyser;
import com.brindlex.examples.analyser.analysis.Analysis;
import com.brindlex.examples.analyser.analysis.Report;
import java.io.IOException;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.RejectedExecutionException;
import javax.sound.sampled.UnsupportedAudioFileException;
import javax.swing.SwingUtilities;

/**
 * Analyses the window's files on the analysis workers, as many at once as
 * there are workers, in the order they were added. While
 * any is waiting or being analysed, a process activity keeps the system from
 * idling into sleep; when a batch (the files of a folder, or of one drop) is
 * done, the listener hears how many there were and how long they took. A file
 * that fails gets its error and the rest go on. Called on the event thread;
 * the listener is called there too.
 */
final class AnalysisQueue {
    interface Listener {
        /** The entry's state or progress changed. */
        void changed(FileEntry entry);

        /** Every file of a batch has been analysed or has failed. */
        void batchDone(String name, int files, int failed, double seconds);
    }

    /** Progress reaches the event thread at most this often per file. */
    private static final long PROGRESS_INTERVAL_NANOS = 100_000_000L;

    private final Workers workers;
    private final Listener listener;
    private int pending;
    /** Touched on the desktop thread only. */
    private long activity;

    AnalysisQueue(Workers workers, Listener listener) {
        this.workers = workers;
        this.listener = listener;
    }

    private static final class Batch {
        final String name;
        final int files;
        final long started = System.nanoTime();
        int remaining;
        int failed;

        Batch(String name, int files) {
            this.name = name;
            this.files = files;
            this.remaining = files;
        }
    }

    /** Queues the entries as one batch named {@code name}. */
    void add(String name, List<FileEntry> entries) {
        if (entries.isEmpty()) {
            return;
        }
        Batch batch = new Batch(name, entries.size());
        for (FileEntry entry : entries) {
            if (pending++ == 0) {
                workers.desktop.execute(() -> activity = ProcessInfo.nativeBeginActivityWithOptions(
                        ProcessInfo.ACTIVITY_USER_INITIATED, "Analysing audio files"));
            }
            try {
                workers.analysis.execute(() -> analyse(entry, batch));
            } catch (RejectedExecutionException closing) {
                return;
            }
        }
    }

    boolean busy() {
        return pending > 0;
    }

    private void analyse(FileEntry entry, Batch batch) {
        SwingUtilities.invokeLater(() -> {
            entry.state = FileEntry.State.ANALYSING;
            listener.changed(entry);
        });
        Analysis result = null;
        String error = null;
        long[] lastShown = {0};
        try {
            result = Analyser.analyse(entry.file, fraction -> {
                long now = System.nanoTime();
                if (now - lastShown[0] > PROGRESS_INTERVAL_NANOS) {
                    lastShown[0] = now;
                    SwingUtilities.invokeLater(() -> {
                        entry.progress = fraction;
                        listener.changed(entry);
                    });
                }
            });
        } catch (IOException | UnsupportedAudioFileException | RuntimeException e) {
            error = Report.failureMessage(e);
        }
        if (Thread.currentThread().isInterrupted()) {
            return;  // the window is closing
        }
        Analysis analysis = result;
        String failure = error;
        SwingUtilities.invokeLater(() -> finished(entry, batch, analysis, failure));
    }

    private void finished(FileEntry entry, Batch batch, Analysis analysis, String error) {
        entry.analysis = analysis;
        entry.error = error;
        entry.state = analysis != null ? FileEntry.State.DONE : FileEntry.State.FAILED;
        boolean idle = --pending == 0;
        listener.changed(entry);
        if (analysis == null) {
            batch.failed++;
        }
        if (--batch.remaining == 0) {
            listener.batchDone(batch.name, batch.files, batch.failed, (System.nanoTime() - batch.started) / 1e9);
        }
        if (idle) {
            endActivity();
        }
    }

    /** Ends the activity, if one is held; on closing, after the analysis has stopped. */
    void endActivity() {
        try {
            workers.desktop.execute(() -> {
                if (activity != 0) {
                    ProcessInfo.nativeEndActivity(activity);
                    activity = 0;
                }
            });
        } catch (RejectedExecutionException closed) {
            // The desktop thread has ended, and with it any activity (see close).
        }
    }

    /** For tests: whether an activity is held, as the desktop thread sees it. */
    boolean holdsActivity() throws Exception {
        return workers.desktop.submit(() -> activity != 0).get();
    }

    static String batchName(Path folder) {
        Path name = folder.getFileName();
        return name == null ? folder.toString() : name.toString();
    }
}

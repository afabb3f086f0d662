package com.brindlex.examples.analyser.window;

import com.brindlex.examples.analyser.analysis.Analysis;
import java.nio.file.Path;

/** A file in the window's list and where its analysis stands. Touched on the event thread only. */
final class FileEntry {
    enum State { WAITING, ANALYSING, DONE, FAILED }

    final Path file;
    State state = State.WAITING;
    /** 0..1 while analysing. */
    double progress;
    Analysis analysis;
    String error;
    /** The user's notes on the file. */
    String notes = "";

    FileEntry(Path file) {
        this.file = file;
    }

    String url() {
        return file.toUri().toASCIIString();
    }

    @Override
    public String toString() {
        return file.getFileName().toString();
    }
}

package com.brindlex.examples.analyser.window;

import com.brindlex.morvantik.player.AVPlayer;
import java.io.IOException;
import java.nio.file.Path;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.RejectedExecutionException;
import java.util.function.Consumer;
import javax.swing.SwingUtilities;

/**
 * The window's player, one file at a time, through the layer's media player.
 * Every player call runs on the player thread (opening waits for the media
 * for up to about ten seconds, and a handle is used by one thread at a time);
 * results reach the event thread through the callbacks. Methods are called on
 * the event thread.
 */
final class Playback {
    /** What the transport shows: the position and whether it plays. */
    static final class State {
        final long millis;
        final boolean playing;

        State(long millis, boolean playing) {
            this.millis = millis;
            this.playing = playing;
        }
    }

    private final ExecutorService thread;
    /** Counts the opens, so that results of a file no longer selected are dropped. */
    private int generation;
    /** Touched on the player thread only. */
    private long handle;
    private float volume = 1;
    private boolean muted;

    Playback(ExecutorService playerThread) {
        this.thread = playerThread;
    }

    /**
     * Closes the current file's player and opens one for {@code file};
     * {@code ready} hears the duration in milliseconds (0 when unknown),
     * {@code failed} the reason it cannot be played.
     */
    void open(Path file, Consumer<Long> ready, Consumer<String> failed) {
        int mine = ++generation;
        String url = file.toUri().toASCIIString();
        float v = volume;
        boolean m = muted;
        run(() -> {
            closeHandle();
            try {
                long h = AVPlayer.open(url);
                AVPlayer.setVolume(h, v);
                AVPlayer.setMuted(h, m);
                handle = h;
                long duration = AVPlayer.getDuration(h);
                SwingUtilities.invokeLater(() -> {
                    if (mine == generation) {
                        ready.accept(duration == AVPlayer.NO_TIME ? 0 : duration);
                    }
                });
            } catch (IOException e) {
                SwingUtilities.invokeLater(() -> {
                    if (mine == generation) {
                        failed.accept(e.getMessage());
                    }
                });
            }
        });
    }

    /** Plays or pauses; from the start again when it had played to the end. */
    void toggle(long durationMillis) {
        run(() -> {
            if (handle == 0) {
                return;
            }
            if (AVPlayer.isPlaying(handle)) {
                AVPlayer.stop(handle);
            } else {
                long t = AVPlayer.getTime(handle);
                if (durationMillis > 0 && t != AVPlayer.NO_TIME && t >= durationMillis - 50) {
                    AVPlayer.setTime(handle, 0);
                }
                AVPlayer.start(handle);
            }
        });
    }

    void seek(long millis) {
        run(() -> AVPlayer.setTime(handle, millis));
    }

    /** A linear factor, 1 as the file is. */
    void setVolume(float factor) {
        volume = factor;
        run(() -> AVPlayer.setVolume(handle, factor));
    }

    void setMuted(boolean mute) {
        muted = mute;
        run(() -> AVPlayer.setMuted(handle, mute));
    }

    /** Asks for the position; {@code state} hears it unless the file changed meanwhile. */
    void poll(Consumer<State> state) {
        int mine = generation;
        run(() -> {
            if (handle == 0) {
                return;
            }
            long t = AVPlayer.getTime(handle);
            boolean playing = AVPlayer.isPlaying(handle);
            SwingUtilities.invokeLater(() -> {
                if (mine == generation) {
                    state.accept(new State(t == AVPlayer.NO_TIME ? 0 : t, playing));
                }
            });
        });
    }

    /** Closes the player; no callback is called afterwards. */
    void close() {
        ++generation;
        run(this::closeHandle);
    }

    private void closeHandle() {
        if (handle != 0) {
            AVPlayer.close(handle);
            handle = 0;
        }
    }

    private void run(Runnable work) {
        try {
            thread.execute(work);
        } catch (RejectedExecutionException closing) {
            // The window is closing; its close has ended the player.
        }
    }
}

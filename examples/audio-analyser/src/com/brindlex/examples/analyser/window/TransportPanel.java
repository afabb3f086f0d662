package com.brindlex.examples.analyser.window;

import java.awt.FlowLayout;
import java.util.Locale;
import java.util.function.DoubleConsumer;
import javax.swing.BoxLayout;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JSlider;
import javax.swing.Timer;

/**
 * Play/pause, the position slider (following the player, seeking when the
 * user moves it), volume and mute, for the selected file. Polls the player's
 * position ten times a second while a file is open and tells the picture
 * where the cursor goes.
 */
final class TransportPanel extends JPanel {
    private static final int POLL_MILLIS = 100;

    private final Playback playback;
    private final DoubleConsumer cursor;
    private final JButton play = new JButton("Play");
    private final JSlider position = new JSlider(0, 0, 0);
    private final JLabel time = new JLabel(clock(0) + " / " + clock(0));
    private final JSlider volume = new JSlider(0, 200, 100);
    private final JCheckBox mute = new JCheckBox("Mute");
    private final JLabel problem = new JLabel();
    private final Timer poller;
    private long durationMillis;
    private boolean ready;
    /** True while the slider is set from the player, so that the change is not taken for a seek. */
    private boolean following;

    TransportPanel(Playback playback, DoubleConsumer cursorSeconds) {
        this.playback = playback;
        this.cursor = cursorSeconds;
        setLayout(new BoxLayout(this, BoxLayout.X_AXIS));
        play.setName("play");
        position.setName("position");
        time.setName("time");
        volume.setName("volume");
        mute.setName("mute");
        problem.setName("playbackProblem");
        volume.setToolTipText("Volume");
        add(play);
        add(position);
        JPanel right = new JPanel(new FlowLayout(FlowLayout.LEFT, 6, 0));
        right.add(time);
        right.add(new JLabel("Volume"));
        volume.setPreferredSize(new java.awt.Dimension(110, volume.getPreferredSize().height));
        right.add(volume);
        right.add(mute);
        right.add(problem);
        add(right);

        play.addActionListener(e -> playback.toggle(durationMillis));
        position.addChangeListener(e -> {
            if (!following && ready && !position.getValueIsAdjusting()) {
                playback.seek(position.getValue());
                cursor.accept(position.getValue() / 1000.0);
            }
        });
        volume.addChangeListener(e -> playback.setVolume(volume.getValue() / 100f));
        mute.addActionListener(e -> playback.setMuted(mute.isSelected()));
        poller = new Timer(POLL_MILLIS, e -> playback.poll(this::follow));
        setEnabled(false);
    }

    /** A new file: the player is being opened. */
    void opening() {
        ready = false;
        poller.stop();
        problem.setText("Opening the player\u2026");
        setControlsEnabled(false);
        setPosition(0);
    }

    void opened(long durationMs) {
        ready = true;
        durationMillis = durationMs;
        problem.setText("");
        following = true;
        position.setMaximum((int) Math.min(Integer.MAX_VALUE, durationMs));
        position.setValue(0);
        following = false;
        setControlsEnabled(true);
        updateTime(0);
        poller.start();
    }

    void failed(String reason) {
        ready = false;
        poller.stop();
        problem.setText("Cannot play: " + reason);
        setControlsEnabled(false);
    }

    /** No file, or the window closes. */
    void stop() {
        ready = false;
        poller.stop();
        setControlsEnabled(false);
        problem.setText("");
    }

    /** Seeks to a time the user picked on the picture. */
    void seekTo(double seconds) {
        if (ready) {
            long ms = Math.max(0, Math.min(durationMillis, Math.round(seconds * 1000)));
            playback.seek(ms);
            setPosition(ms);
        }
    }

    private void follow(Playback.State state) {
        if (!ready) {
            return;
        }
        play.setText(state.playing ? "Pause" : "Play");
        if (!position.getValueIsAdjusting()) {
            setPosition(state.millis);
        }
    }

    private void setPosition(long millis) {
        following = true;
        position.setValue((int) Math.min(position.getMaximum(), millis));
        following = false;
        updateTime(millis);
        cursor.accept(ready ? millis / 1000.0 : Double.NaN);
    }

    private void updateTime(long millis) {
        time.setText(clock(millis) + " / " + clock(durationMillis));
    }

    private void setControlsEnabled(boolean on) {
        play.setEnabled(on);
        position.setEnabled(on);
        volume.setEnabled(on);
        mute.setEnabled(on);
        if (!on) {
            play.setText("Play");
        }
    }

    static String clock(long millis) {
        long tenths = millis / 100;
        return String.format(Locale.ROOT, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    }
}

package com.brindlex.examples.analyser.window;

import com.brindlex.examples.analyser.analysis.Analysis;
import com.brindlex.examples.analyser.analysis.AnalysisPicture;
import java.awt.Dimension;
import java.awt.Graphics2D;
import java.awt.Graphics;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.util.function.DoubleConsumer;
import javax.swing.JComponent;

/**
 * The selected file's picture (waveform and spectrogram with their axes), with
 * a cursor at the playing position; a click on the plots asks to play from
 * there.
 */
final class AnalysisView extends JComponent {
    private Analysis analysis;
    private double cursorSeconds = Double.NaN;
    private String message = "Open a file or a folder, or drop files here.";

    AnalysisView(DoubleConsumer seekRequested) {
        setName("picture");
        setPreferredSize(new Dimension(960, 560));
        setOpaque(true);
        addMouseListener(new MouseAdapter() {
            @Override
            public void mouseClicked(MouseEvent e) {
                if (analysis != null) {
                    double t = new AnalysisPicture.Layout(getWidth(), getHeight()).secondsAt(e.getX(),
                            analysis.seconds());
                    if (!Double.isNaN(t)) {
                        seekRequested.accept(t);
                    }
                }
            }
        });
    }

    /** Shows an analysis, or a message where there is none (null). */
    void show(Analysis a, String messageWithout) {
        analysis = a;
        message = messageWithout;
        cursorSeconds = Double.NaN;
        repaint();
    }

    Analysis analysis() {
        return analysis;
    }

    void setCursorSeconds(double seconds) {
        if (Double.compare(seconds, cursorSeconds) != 0) {
            cursorSeconds = seconds;
            repaint();
        }
    }

    double cursorSeconds() {
        return cursorSeconds;
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        Graphics2D g = (Graphics2D) graphics.create();
        try {
            if (analysis != null) {
                AnalysisPicture.paint(g, getWidth(), getHeight(), analysis, cursorSeconds);
            } else {
                g.setColor(AnalysisPicture.BACKGROUND);
                g.fillRect(0, 0, getWidth(), getHeight());
                g.setColor(getForeground());
                g.setFont(getFont().deriveFont(15f));
                if (message != null) {
                    int w = g.getFontMetrics().stringWidth(message);
                    g.drawString(message, Math.max(8, (getWidth() - w) / 2), getHeight() / 2);
                }
            }
        } finally {
            g.dispose();
        }
    }
}

package com.brindlex.testing;

import java.awt.BorderLayout;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import javax.imageio.ImageIO;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JComboBox;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JPanel;
import javax.swing.JProgressBar;
import javax.swing.JScrollPane;
import javax.swing.JSlider;
import javax.swing.JTextArea;
import javax.swing.SwingUtilities;
import javax.swing.UIManager;

/**
 * A Swing window that uses no library of the layer: the GTK look and feel,
 * the usual components, painted text, a screen capture and a PNG. Run on the
 * same JVM options as a GUI test, it shows what the JDK prints by itself
 * under -Xcheck:jni, which is then not held against the test.
 */
public final class BareSwingWindow {
    private BareSwingWindow() {}

    public static void main(String[] args) throws Exception {
        JFrame[] frame = new JFrame[1];
        SwingUtilities.invokeAndWait(() -> {
            try {
                UIManager.setLookAndFeel("com.sun.java.swing.plaf.gtk.GTKLookAndFeel");
            } catch (ReflectiveOperationException | javax.swing.UnsupportedLookAndFeelException e) {
                // Swing's own look and feel, as the test's window would use.
            }
            JFrame f = new JFrame("Bare window");
            JMenuBar bar = new JMenuBar();
            bar.add(new JMenu("File"));
            f.setJMenuBar(bar);
            JPanel panel = new JPanel(new BorderLayout());
            panel.setBorder(BorderFactory.createTitledBorder("Titled"));
            panel.add(new JLabel("<html><b>label</b><br><small>text</small></html>"), BorderLayout.NORTH);
            panel.add(new JScrollPane(new JTextArea("text area", 4, 20)), BorderLayout.CENTER);
            panel.add(new JScrollPane(new JList<>(new String[] {"one", "two"})), BorderLayout.WEST);
            JPanel row = new JPanel();
            row.add(new JButton("Button"));
            row.add(new JSlider());
            row.add(new JComboBox<>(new String[] {"a", "b"}));
            JProgressBar progress = new JProgressBar();
            progress.setStringPainted(true);
            row.add(progress);
            panel.add(row, BorderLayout.SOUTH);
            f.add(panel);
            f.pack();
            f.setVisible(true);
            frame[0] = f;
        });
        Thread.sleep(1000);
        BufferedImage shot = new Robot().createScreenCapture(frame[0].getBounds());
        ImageIO.write(shot, "png", new java.io.ByteArrayOutputStream());
        SwingUtilities.invokeAndWait(frame[0]::dispose);
        System.exit(0);
    }
}

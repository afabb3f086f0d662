package com.brindlex.examples.analyser.window;

import com.brindlex.core.osx.HelpHook;
import com.brindlex.core.osx.UserNotificationCenter;
import com.brindlex.core.social.SocialOSX;
import com.brindlex.examples.analyser.analysis.AudioFiles;
import com.brindlex.examples.analyser.analysis.Report;
import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.GridBagConstraints;
import java.awt.GridBagLayout;
import java.awt.event.KeyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.RejectedExecutionException;
import javax.swing.BorderFactory;
import javax.swing.DefaultListModel;
import javax.swing.JButton;
import javax.swing.JComponent;
import javax.swing.JFileChooser;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JProgressBar;
import javax.swing.JScrollPane;
import javax.swing.JSplitPane;
import javax.swing.KeyStroke;
import javax.swing.ListSelectionModel;
import javax.swing.SwingUtilities;
import javax.swing.UIManager;

/**
 * The analyser's window: the list of files (opened, or dropped on the
 * window), analysed several at once on the analysis workers; for the
 * selected file its picture, its report, playback, its tags and the user's
 * notes; "Open With", "Share Report by Mail" and the help. Built and used on
 * the event thread; every call of the layer that may wait runs on one of the
 * {@link Workers}.
 */
public final class AnalyserWindow extends JFrame {
    private static final Dimension DEFAULT_SIZE = new Dimension(1280, 900);
    private static final String MAIL_SERVICE_NAME = "mail";
    /** SocialOSX's number of the mail service. */
    private static final int MAIL_SERVICE = 2;

    private final Workers workers = new Workers();
    private final WindowState state = new WindowState();
    private final DefaultListModel<FileEntry> files = new DefaultListModel<>();
    private final JList<FileEntry> list = new JList<>(files);
    private final JProgressBar progress = new JProgressBar(0, 1000);
    private final JLabel status = new JLabel(" ");
    private final AnalysisView picture;
    private final ReportPanel report = new ReportPanel();
    private final TagsPanel tags = new TagsPanel(workers.desktop);
    private final NotesPanel notes;
    private final Playback playback = new Playback(workers.player);
    private final TransportPanel transport;
    private final AnalysisQueue queue;
    private final CountDownLatch closed = new CountDownLatch(1);
    private FileEntry shown;
    private boolean closing;
    /** Files queued since the queue was last idle, and how many of them are finished: the progress bar. */
    private int queuedSinceIdle;
    private int finishedSinceIdle;

    private AnalyserWindow() {
        super("Audio Analyser");
        setName("analyserWindow");
        picture = new AnalysisView(this::seekFromPicture);
        transport = new TransportPanel(playback, picture::setCursorSeconds);
        List<String> languages = Dictionaries.installed();
        notes = new NotesPanel(workers.spelling, languages, Dictionaries.initial(languages, state.language()),
                state::setLanguage);
        queue = new AnalysisQueue(workers, new AnalysisQueue.Listener() {
            @Override
            public void changed(FileEntry entry) {
                entryChanged(entry);
            }

            @Override
            public void batchDone(String name, int count, int failed, double seconds) {
                AnalyserWindow.this.batchDone(name, count, failed, seconds);
            }
        });

        setJMenuBar(menus());
        JSplitPane split = new JSplitPane(JSplitPane.HORIZONTAL_SPLIT, fileSide(), fileDetails());
        split.setDividerLocation(280);
        getContentPane().add(split, BorderLayout.CENTER);
        status.setName("status");
        status.setBorder(BorderFactory.createEmptyBorder(2, 8, 2, 8));
        getContentPane().add(status, BorderLayout.SOUTH);
        FileDrop drop = new FileDrop(paths -> addFiles(paths, paths.size() == 1 && Files.isDirectory(paths.get(0))));
        setTransferHandler(drop);
        list.setTransferHandler(drop);
        picture.setTransferHandler(drop);

        setDefaultCloseOperation(DO_NOTHING_ON_CLOSE);
        addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                close();
            }
        });
        setSize(state.size(DEFAULT_SIZE));
        setLocationByPlatform(true);
    }

    /**
     * Opens the window on a file or a folder (none: an empty list). Call on
     * the event thread.
     */
    public static AnalyserWindow open(Path input) {
        useSystemLookAndFeel();
        AnalyserWindow window = new AnalyserWindow();
        window.setVisible(true);
        if (input != null) {
            window.addFiles(List.of(input), Files.isDirectory(input));
        }
        return window;
    }

    /** GTK where the desktop has it (also outside GNOME, where the JDK would pick its own), else the platform's. */
    private static void useSystemLookAndFeel() {
        try {
            UIManager.setLookAndFeel("com.sun.java.swing.plaf.gtk.GTKLookAndFeel");
        } catch (ReflectiveOperationException | javax.swing.UnsupportedLookAndFeelException noGtk) {
            try {
                UIManager.setLookAndFeel(UIManager.getSystemLookAndFeelClassName());
            } catch (ReflectiveOperationException | javax.swing.UnsupportedLookAndFeelException e) {
                // Swing's own look and feel stays.
            }
        }
        // The transport's sliders show their value as text beside them.
        UIManager.put("Slider.paintValue", Boolean.FALSE);
    }

    private JMenuBar menus() {
        JMenuBar bar = new JMenuBar();
        JMenu file = new JMenu("File");
        file.setMnemonic(KeyEvent.VK_F);
        file.add(item("Open File\u2026", "openFile", KeyEvent.VK_O, e -> chooseFiles(false)));
        file.add(item("Open Folder\u2026", "openFolder", 0, e -> chooseFiles(true)));
        file.add(new OpenWithMenu(workers.desktop, () -> shown, this::setStatus));
        file.add(item("Share Report by Mail\u2026", "shareReport", 0, e -> shareReport()));
        file.addSeparator();
        file.add(item("Close", "close", KeyEvent.VK_W, e -> close()));
        bar.add(file);
        JMenu help = new JMenu("Help");
        help.add(item("Audio Analyser Help", "help", KeyEvent.VK_F1, e -> desktop(HelpHook::showHelp)));
        bar.add(help);
        return bar;
    }

    private static JMenuItem item(String text, String name, int key, java.awt.event.ActionListener action) {
        JMenuItem item = new JMenuItem(text);
        item.setName(name);
        if (key == KeyEvent.VK_F1) {
            item.setAccelerator(KeyStroke.getKeyStroke(key, 0));
        } else if (key != 0) {
            item.setAccelerator(KeyStroke.getKeyStroke(key, java.awt.event.InputEvent.CTRL_DOWN_MASK));
        }
        item.addActionListener(action);
        return item;
    }

    private JComponent fileSide() {
        JPanel side = new JPanel(new BorderLayout(4, 4));
        side.setBorder(BorderFactory.createEmptyBorder(6, 6, 6, 6));
        JPanel buttons = new JPanel(new java.awt.GridLayout(1, 2, 4, 0));
        JButton openFile = new JButton("Open File\u2026");
        openFile.addActionListener(e -> chooseFiles(false));
        JButton openFolder = new JButton("Open Folder\u2026");
        openFolder.addActionListener(e -> chooseFiles(true));
        buttons.add(openFile);
        buttons.add(openFolder);
        side.add(buttons, BorderLayout.NORTH);
        list.setName("files");
        list.setCellRenderer(new FileEntryRenderer());
        list.setSelectionMode(ListSelectionModel.SINGLE_SELECTION);
        list.addListSelectionListener(e -> {
            if (!e.getValueIsAdjusting()) {
                select(list.getSelectedValue());
            }
        });
        side.add(new JScrollPane(list), BorderLayout.CENTER);
        progress.setName("progress");
        progress.setStringPainted(true);
        progress.setString("Idle");
        side.add(progress, BorderLayout.SOUTH);
        return side;
    }

    private JComponent fileDetails() {
        JPanel details = new JPanel(new BorderLayout(4, 4));
        details.setBorder(BorderFactory.createEmptyBorder(6, 0, 6, 6));
        JPanel top = new JPanel(new BorderLayout(0, 4));
        top.add(picture, BorderLayout.CENTER);
        transport.setBorder(BorderFactory.createEmptyBorder(2, 0, 2, 0));
        top.add(transport, BorderLayout.SOUTH);
        details.add(top, BorderLayout.CENTER);
        JPanel bottom = new JPanel(new GridBagLayout());
        GridBagConstraints c = new GridBagConstraints();
        c.fill = GridBagConstraints.BOTH;
        c.weighty = 1;
        c.weightx = 0.5;
        c.gridheight = 2;
        bottom.add(report, c);
        c.gridheight = 1;
        c.gridx = 1;
        c.weightx = 0.5;
        c.weighty = 0;
        bottom.add(tags, c);
        c.gridy = 1;
        c.weighty = 1;
        bottom.add(notes, c);
        bottom.setPreferredSize(new Dimension(900, 250));
        details.add(bottom, BorderLayout.SOUTH);
        return details;
    }

    private void chooseFiles(boolean folder) {
        JFileChooser chooser = new JFileChooser(state.lastFolder(Path.of(System.getProperty("user.home"))).toFile());
        chooser.setFileSelectionMode(folder ? JFileChooser.DIRECTORIES_ONLY : JFileChooser.FILES_ONLY);
        chooser.setMultiSelectionEnabled(!folder);
        chooser.setDialogTitle(folder ? "Analyse Every Audio File in a Folder" : "Analyse Audio Files");
        if (chooser.showOpenDialog(this) != JFileChooser.APPROVE_OPTION) {
            return;
        }
        List<Path> chosen = new ArrayList<>();
        if (folder) {
            chosen.add(chooser.getSelectedFile().toPath());
        } else {
            for (java.io.File f : chooser.getSelectedFiles()) {
                chosen.add(f.toPath());
            }
        }
        addFiles(chosen, folder);
    }

    /**
     * Adds files (and the audio files below folders, looked for on the
     * desktop thread) to the list and queues them. A folder opened on its own
     * is a batch that ends with a notification.
     */
    void addFiles(List<Path> paths, boolean folder) {
        if (paths.isEmpty()) {
            return;
        }
        Path first = paths.get(0).toAbsolutePath();
        state.setLastFolder(Files.isDirectory(first) ? first : first.getParent());
        desktop(() -> {
            List<Path> found = new ArrayList<>();
            List<String> problems = new ArrayList<>();
            for (Path p : paths) {
                if (Files.isDirectory(p)) {
                    try {
                        found.addAll(AudioFiles.below(p));
                    } catch (IOException | java.io.UncheckedIOException e) {
                        problems.add("Cannot read the folder " + p + ": " + e.getMessage());
                    }
                } else {
                    found.add(p);
                }
            }
            SwingUtilities.invokeLater(() -> {
                problems.forEach(this::setStatus);
                queueFiles(found, folder ? AnalysisQueue.batchName(first) : null, first);
            });
        });
    }

    private void queueFiles(List<Path> found, String batchName, Path first) {
        if (closing) {
            return;
        }
        List<FileEntry> added = new ArrayList<>();
        for (Path f : found) {
            FileEntry entry = new FileEntry(f.toAbsolutePath());
            files.addElement(entry);
            added.add(entry);
        }
        if (added.isEmpty()) {
            setStatus("No audio files in " + first + ".");
            return;
        }
        if (!queue.busy()) {
            queuedSinceIdle = 0;
            finishedSinceIdle = 0;
        }
        queuedSinceIdle += added.size();
        updateProgress();
        queue.add(batchName, added);
        if (list.getSelectedValue() == null) {
            list.setSelectedValue(added.get(0), true);
        }
    }

    private void select(FileEntry entry) {
        shown = entry;
        tags.show(entry);
        notes.show(entry);
        showAnalysis(entry);
        if (entry == null) {
            playback.close();
            transport.stop();
            return;
        }
        transport.opening();
        playback.open(entry.file, transport::opened, transport::failed);
    }

    private void showAnalysis(FileEntry entry) {
        if (entry == null) {
            picture.show(null, "Open a file or a folder, or drop files here.");
            report.clear();
        } else if (entry.state == FileEntry.State.DONE) {
            picture.show(entry.analysis, null);
            report.show(Report.lines(entry.analysis, null));
        } else if (entry.state == FileEntry.State.FAILED) {
            picture.show(null, "Cannot analyse " + entry + ": " + entry.error);
            report.showError(entry.file.toString(), entry.error);
        } else {
            picture.show(null, "Analysing " + entry + "\u2026");
            report.clear();
        }
    }

    private void entryChanged(FileEntry entry) {
        int index = files.indexOf(entry);
        if (index >= 0) {
            files.set(index, entry);  // repaints the row
        }
        if (entry.state == FileEntry.State.DONE || entry.state == FileEntry.State.FAILED) {
            finishedSinceIdle++;
            if (entry == shown) {
                double cursor = picture.cursorSeconds();
                showAnalysis(entry);
                picture.setCursorSeconds(cursor);
            }
        }
        updateProgress();
    }

    private void updateProgress() {
        if (!queue.busy() || queuedSinceIdle == 0) {
            progress.setValue(progress.getMaximum());
            progress.setString(queuedSinceIdle == 0 ? "Idle"
                    : finishedSinceIdle + (finishedSinceIdle == 1 ? " file" : " files") + " analysed");
            return;
        }
        double current = 0;
        for (int i = 0; i < files.size(); i++) {
            if (files.get(i).state == FileEntry.State.ANALYSING) {
                current = files.get(i).progress;
            }
        }
        double fraction = Math.min(1, (finishedSinceIdle + current) / queuedSinceIdle);
        progress.setValue((int) Math.round(fraction * progress.getMaximum()));
        progress.setString(String.format(Locale.ROOT, "%d of %d files", Math.min(queuedSinceIdle, finishedSinceIdle + 1),
                queuedSinceIdle));
    }

    private void batchDone(String name, int count, int failed, double seconds) {
        String text = String.format(Locale.ROOT, "%d file%s in %.1f s%s", count, count == 1 ? "" : "s", seconds,
                failed == 0 ? "" : String.format(Locale.ROOT, " (%d could not be analysed)", failed));
        if (name == null) {
            setStatus("Analysed " + text + ".");
            return;
        }
        setStatus("Analysed " + name + ": " + text + ".");
        String title = "Audio Analyser: " + name + " analysed";
        // Clicking it brings this window forward: the layer asks the window manager.
        desktop(() -> UserNotificationCenter.nativeDeliverNotification(title, null, text, null));
    }

    private void seekFromPicture(double seconds) {
        transport.seekTo(seconds);
    }

    private void shareReport() {
        FileEntry entry = shown;
        if (entry == null || entry.analysis == null) {
            setStatus("Select an analysed file to share its report.");
            return;
        }
        String text = "Audio Analyser report\n\n" + Report.text(Report.lines(entry.analysis, null))
                + (notes.text().isBlank() ? "" : "\nNotes:\n" + notes.text() + "\n");
        desktop(() -> {
            try {
                SocialOSX.share(MAIL_SERVICE, text);
                SwingUtilities.invokeLater(() -> setStatus("Report handed to the " + MAIL_SERVICE_NAME + " program."));
            } catch (RuntimeException e) {
                SwingUtilities.invokeLater(() -> JOptionPane.showMessageDialog(this,
                        "The report could not be shared by mail:\n" + e.getMessage(), "Share Report by Mail",
                        JOptionPane.ERROR_MESSAGE));
            }
        });
    }

    void setStatus(String text) {
        status.setText(text);
    }

    private void desktop(Runnable work) {
        try {
            workers.desktop.execute(work);
        } catch (RejectedExecutionException closing) {
            // The window is closing.
        }
    }

    /**
     * Closes the window: keeps its state, stops the analysis, closes the
     * player and ends the activity (on their threads, off the event thread),
     * then disposes of the window.
     */
    void close() {
        if (closing) {
            return;
        }
        closing = true;
        state.setSize(getSize());
        notes.show(null);
        setVisible(false);
        transport.stop();
        playback.close();
        queue.endActivity();
        Thread stopping = new Thread(() -> {
            try {
                workers.shutdown(10_000);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            state.flush();
            SwingUtilities.invokeLater(() -> {
                dispose();
                closed.countDown();
            });
        }, "analyser-closing");
        stopping.start();
    }

    /** Waits until {@link #close} has ended everything; false when that took longer than the timeout. */
    boolean awaitClosed(long timeoutMillis) throws InterruptedException {
        return closed.await(timeoutMillis, java.util.concurrent.TimeUnit.MILLISECONDS);
    }

    // For the tests, which drive the window from its own process.

    AnalysisQueue queue() {
        return queue;
    }

    NotesPanel notesPanel() {
        return notes;
    }

    AnalysisView picture() {
        return picture;
    }
}

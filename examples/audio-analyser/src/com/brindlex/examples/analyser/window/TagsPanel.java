package com.brindlex.examples.analyser.window;

import com.brindlex.core.osx.FileTag;
import java.awt.BorderLayout;
import java.awt.FlowLayout;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.RejectedExecutionException;
import java.util.stream.Collectors;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;

/**
 * The selected file's tags, the ones a file manager shows: read when the file
 * is selected, edited as a comma-separated list, saved with the button (or
 * Enter). A save is read back, since the layer changes nothing when a write
 * fails.
 */
final class TagsPanel extends JPanel {
    private final ExecutorService desktop;
    private final JTextField tags = new JTextField(24);
    private final JButton save = new JButton("Save Tags");
    private final JLabel status = new JLabel(" ");
    private FileEntry entry;

    TagsPanel(ExecutorService desktopThread) {
        super(new BorderLayout(4, 4));
        this.desktop = desktopThread;
        setBorder(BorderFactory.createTitledBorder("Tags (comma-separated)"));
        tags.setName("tags");
        save.setName("saveTags");
        status.setName("tagsStatus");
        add(tags, BorderLayout.NORTH);
        JPanel row = new JPanel(new FlowLayout(FlowLayout.LEFT, 0, 0));
        row.add(save);
        add(row, BorderLayout.CENTER);
        add(status, BorderLayout.SOUTH);
        save.addActionListener(e -> save());
        tags.addActionListener(e -> save());
        show(null);
    }

    void show(FileEntry selected) {
        entry = selected;
        tags.setText("");
        tags.setEnabled(false);
        save.setEnabled(false);
        status.setText(" ");
        if (selected == null) {
            return;
        }
        String url = selected.url();
        run(() -> {
            String[] values = read(url);
            SwingUtilities.invokeLater(() -> {
                if (entry == selected) {
                    tags.setText(String.join(", ", values));
                    tags.setEnabled(true);
                    save.setEnabled(true);
                }
            });
        });
    }

    private void save() {
        if (entry == null) {
            return;
        }
        FileEntry saving = entry;
        String url = saving.url();
        String[] wanted = parse(tags.getText());
        status.setText("Saving\u2026");
        run(() -> {
            FileTag.setResourceValueForKey(url, wanted, FileTag.TAG_NAMES_KEY);
            String[] now = read(url);
            boolean saved = Arrays.equals(now, wanted);
            SwingUtilities.invokeLater(() -> {
                if (entry == saving) {
                    tags.setText(String.join(", ", now));
                    status.setText(saved ? "Saved." : "Could not save the tags (is the file writable?)");
                }
            });
        });
    }

    /** "a, b ,, c" -> [a, b, c]: trimmed, empty ones left out. */
    static String[] parse(String text) {
        List<String> names = Arrays.stream(text.split(",")).map(String::strip).filter(s -> !s.isEmpty())
                .collect(Collectors.toList());
        return names.toArray(new String[0]);
    }

    private static String[] read(String url) {
        Object value = FileTag.getResourceValueForKey(url, FileTag.TAG_NAMES_KEY);
        return value instanceof String[] ? (String[]) value : new String[0];
    }

    private void run(Runnable work) {
        try {
            desktop.execute(work);
        } catch (RejectedExecutionException closing) {
            // The window is closing.
        }
    }
}

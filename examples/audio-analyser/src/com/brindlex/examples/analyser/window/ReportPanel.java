package com.brindlex.examples.analyser.window;

import com.brindlex.examples.analyser.analysis.Report;
import java.awt.Font;
import java.awt.GridBagConstraints;
import java.awt.GridBagLayout;
import java.awt.Insets;
import java.util.List;
import javax.swing.BorderFactory;
import javax.swing.JLabel;
import javax.swing.JPanel;

/**
 * The selected file's report, as the terminal shows it: one row per line.
 * Each value is named "report." and its label ("report.Format"; a
 * continuation line "report.Levels 2").
 */
final class ReportPanel extends JPanel {
    ReportPanel() {
        super(new GridBagLayout());
        setName("report");
        setBorder(BorderFactory.createTitledBorder("Report"));
    }

    void show(List<Report.Line> lines) {
        removeAll();
        String previous = "";
        int continuation = 1;
        for (int row = 0; row < lines.size(); row++) {
            Report.Line line = lines.get(row);
            String name;
            if (line.label.isEmpty()) {
                name = previous + " " + (++continuation);
            } else {
                name = line.label;
                previous = line.label;
                continuation = 1;
            }
            addRow(row, line.label.isEmpty() ? "" : line.label + ":", line.value, name);
        }
        finish(lines.size());
    }

    void showError(String file, String error) {
        removeAll();
        addRow(0, "File:", file, "File");
        addRow(1, "Error:", error, "Error");
        finish(2);
    }

    void clear() {
        removeAll();
        finish(0);
    }

    private void addRow(int row, String label, String value, String name) {
        GridBagConstraints c = new GridBagConstraints();
        c.gridy = row;
        c.anchor = GridBagConstraints.BASELINE_LEADING;
        c.insets = new Insets(1, 4, 1, 8);
        JLabel l = new JLabel(label);
        l.setFont(l.getFont().deriveFont(Font.BOLD));
        add(l, c);
        JLabel v = new JLabel(value);
        v.setName("report." + name);
        v.setToolTipText(value);
        c.gridx = 1;
        c.weightx = 1;
        c.fill = GridBagConstraints.HORIZONTAL;
        add(v, c);
    }

    private void finish(int rows) {
        GridBagConstraints filler = new GridBagConstraints();
        filler.gridy = rows;
        filler.weighty = 1;
        add(new JLabel(), filler);
        revalidate();
        repaint();
    }
}

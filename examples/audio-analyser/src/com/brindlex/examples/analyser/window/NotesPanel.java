package com.brindlex.examples.analyser.window;

import java.awt.BorderLayout;
import java.awt.FlowLayout;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.function.Consumer;
import javax.swing.BorderFactory;
import javax.swing.JComboBox;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JTextArea;

/** The user's notes on the selected file, spell-checked as they type in the language they choose. */
final class NotesPanel extends JPanel {
    private final JTextArea notes = new JTextArea(5, 28);
    private final JComboBox<String> language;
    private final SpellChecking spelling;
    private FileEntry entry;

    NotesPanel(ExecutorService spellingThread, List<String> languages, String initialLanguage,
            Consumer<String> languageChosen) {
        super(new BorderLayout(4, 4));
        setBorder(BorderFactory.createTitledBorder("Notes"));
        notes.setName("notes");
        notes.setLineWrap(true);
        notes.setWrapStyleWord(true);
        spelling = new SpellChecking(notes, spellingThread);
        language = new JComboBox<>(languages.toArray(new String[0]));
        language.setName("language");
        if (initialLanguage != null) {
            language.setSelectedItem(initialLanguage);
        }
        spelling.setLanguage(initialLanguage);
        language.setEnabled(!languages.isEmpty());
        language.addActionListener(e -> {
            String chosen = (String) language.getSelectedItem();
            spelling.setLanguage(chosen);
            languageChosen.accept(chosen);
        });
        JPanel row = new JPanel(new FlowLayout(FlowLayout.LEFT, 4, 0));
        row.add(new JLabel(languages.isEmpty() ? "Spelling: no dictionaries installed" : "Spelling:"));
        row.add(language);
        add(new JScrollPane(notes), BorderLayout.CENTER);
        add(row, BorderLayout.SOUTH);
        show(null);
    }

    /** Keeps the notes of the file shown so far and shows those of {@code selected}. */
    void show(FileEntry selected) {
        if (entry != null) {
            entry.notes = notes.getText();
        }
        entry = selected;
        notes.setText(selected == null ? "" : selected.notes);
        notes.setEnabled(selected != null);
    }

    String text() {
        return notes.getText();
    }

    SpellChecking spelling() {
        return spelling;
    }
}

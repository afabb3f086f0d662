package com.brindlex.examples.analyser.window;

import com.brindlex.core.lang.SpellCheckerOSX;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.RejectedExecutionException;
import javax.swing.JMenuItem;
import javax.swing.JPopupMenu;
import javax.swing.SwingUtilities;
import javax.swing.Timer;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import javax.swing.text.BadLocationException;
import javax.swing.text.Highlighter;
import javax.swing.text.JTextComponent;

/**
 * Checks a text field's spelling as the user types, through the layer's spell
 * checker on the spelling thread: a moment after the last keystroke the whole
 * text is checked and every misspelt word is underlined; the context menu on
 * one offers the checker's guesses. Results of a text that has changed since
 * are dropped.
 */
final class SpellChecking {
    private static final int PAUSE_MILLIS = 300;

    private final JTextComponent text;
    private final ExecutorService thread;
    private final Timer pause;
    private final List<Object> marks = new ArrayList<>();
    /** Counts the edits, so that a check of an older text is dropped. */
    private int edits;
    private String language;

    SpellChecking(JTextComponent text, ExecutorService spellingThread) {
        this.text = text;
        this.thread = spellingThread;
        pause = new Timer(PAUSE_MILLIS, e -> check());
        pause.setRepeats(false);
        text.getDocument().addDocumentListener(new DocumentListener() {
            @Override
            public void insertUpdate(DocumentEvent e) {
                edited();
            }

            @Override
            public void removeUpdate(DocumentEvent e) {
                edited();
            }

            @Override
            public void changedUpdate(DocumentEvent e) {}
        });
        text.addMouseListener(new MouseAdapter() {
            @Override
            public void mousePressed(MouseEvent e) {
                popup(e);
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                popup(e);
            }
        });
    }

    /** A dictionary name ("en_US"); null leaves the checker's own. Checks the text again. */
    void setLanguage(String name) {
        language = name;
        edited();
    }

    private void edited() {
        edits++;
        pause.restart();
    }

    private void check() {
        int mine = edits;
        String snapshot = text.getText();
        String lang = language;
        run(() -> {
            List<int[]> misspelt = new ArrayList<>();
            int start = 0;
            while (start < snapshot.length()) {
                int[] found = SpellCheckerOSX.nativeCheck(snapshot, start, lang);
                if (found == null || found[0] < 0 || found[1] <= 0) {
                    break;
                }
                misspelt.add(found);
                start = found[0] + found[1];
            }
            SwingUtilities.invokeLater(() -> {
                if (mine == edits) {
                    mark(misspelt);
                }
            });
        });
    }

    private void mark(List<int[]> misspelt) {
        Highlighter h = text.getHighlighter();
        for (Object m : marks) {
            h.removeHighlight(m);
        }
        marks.clear();
        for (int[] word : misspelt) {
            try {
                marks.add(h.addHighlight(word[0], word[0] + word[1], SquigglePainter.MISSPELT));
            } catch (BadLocationException outdated) {
                // The text changed meanwhile; the next check marks it.
            }
        }
    }

    /** The underlined words as {start, end}, for whoever wants to know (tests, a status line). */
    List<int[]> misspelt() {
        List<int[]> words = new ArrayList<>();
        for (Highlighter.Highlight h : text.getHighlighter().getHighlights()) {
            if (h.getPainter() == SquigglePainter.MISSPELT) {
                words.add(new int[] {h.getStartOffset(), h.getEndOffset()});
            }
        }
        return words;
    }

    private void popup(MouseEvent e) {
        if (!e.isPopupTrigger()) {
            return;
        }
        int offset = text.viewToModel2D(e.getPoint());
        for (int[] word : misspelt()) {
            if (offset >= word[0] && offset <= word[1]) {
                offerGuesses(word[0], word[1] - word[0], e);
                return;
            }
        }
    }

    private void offerGuesses(int location, int length, MouseEvent e) {
        int mine = edits;
        String snapshot = text.getText();
        String lang = language;
        run(() -> {
            String[] guesses = SpellCheckerOSX.nativeGuesses(snapshot, location, length, lang);
            SwingUtilities.invokeLater(() -> {
                if (mine != edits || !text.isShowing()) {
                    return;
                }
                JPopupMenu menu = new JPopupMenu();
                menu.setName("guesses");
                if (guesses == null || guesses.length == 0) {
                    JMenuItem none = new JMenuItem("No guesses");
                    none.setEnabled(false);
                    menu.add(none);
                }
                for (String guess : guesses == null ? new String[0] : guesses) {
                    JMenuItem item = new JMenuItem(guess);
                    item.addActionListener(a -> replace(location, length, guess, mine));
                    menu.add(item);
                }
                menu.show(text, e.getX(), e.getY());
            });
        });
    }

    private void replace(int location, int length, String word, int checkedAt) {
        if (checkedAt != edits) {
            return;
        }
        try {
            text.getDocument().remove(location, length);
            text.getDocument().insertString(location, word, null);
        } catch (BadLocationException outdated) {
            // The text changed under the menu; nothing to replace.
        }
    }

    private void run(Runnable work) {
        try {
            thread.execute(work);
        } catch (RejectedExecutionException closing) {
            // The window is closing.
        }
    }
}

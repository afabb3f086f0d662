package com.brindlex.examples.analyser.window;

import com.brindlex.examples.analyser.analysis.Report;
import java.awt.Color;
import java.awt.Component;
import java.util.Locale;
import javax.swing.DefaultListCellRenderer;
import javax.swing.JList;

/** A list row: the file's name, and below it where its analysis stands (its error in red). */
final class FileEntryRenderer extends DefaultListCellRenderer {
    private static final Color ERROR = new Color(0xB0, 0x00, 0x20);

    @Override
    public Component getListCellRendererComponent(JList<?> list, Object value, int index, boolean selected,
            boolean focused) {
        FileEntry e = (FileEntry) value;
        String detail;
        switch (e.state) {
            case WAITING: detail = "waiting"; break;
            case ANALYSING: detail = String.format(Locale.ROOT, "analysing %d%%", (int) (e.progress * 100)); break;
            case DONE: detail = String.format(Locale.ROOT, "%.1f s, %s, %s", e.analysis.seconds(),
                    Report.shortLoudness(e.analysis.integratedLufs), Report.fundamental(e.analysis.fundamentalHz));
                break;
            default: detail = e.error; break;
        }
        String colour = e.state == FileEntry.State.FAILED && !selected ? " color='#B00020'" : "";
        super.getListCellRendererComponent(list, "<html><b>" + escape(e.toString()) + "</b><br><small" + colour + ">"
                + escape(detail) + "</small></html>", index, selected, focused);
        setToolTipText(e.file.toString());
        if (e.state == FileEntry.State.FAILED && !selected) {
            setForeground(ERROR);
        }
        return this;
    }

    static String escape(String s) {
        return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    }
}

package com.brindlex.examples.analyser.window;

import com.brindlex.core.OperatingSystemOSX;
import java.io.IOException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.RejectedExecutionException;
import java.util.function.Consumer;
import java.util.function.Supplier;
import javax.swing.JMenu;
import javax.swing.JMenuItem;
import javax.swing.SwingUtilities;
import javax.swing.event.MenuEvent;
import javax.swing.event.MenuListener;

/**
 * "Open With": the applications that can open the selected file, the
 * default one first, looked up each time the menu opens (on the desktop
 * thread), and the file opened with the one chosen.
 */
final class OpenWithMenu extends JMenu {
    /** An application: its .desktop file and the name it shows. */
    static final class Application {
        final String desktopFile;
        final String name;

        Application(String desktopFile, String name) {
            this.desktopFile = desktopFile;
            this.name = name;
        }
    }

    private final ExecutorService desktop;
    private final Supplier<FileEntry> selected;
    private final Consumer<String> status;

    OpenWithMenu(ExecutorService desktopThread, Supplier<FileEntry> selected, Consumer<String> status) {
        super("Open With");
        setName("openWith");
        this.desktop = desktopThread;
        this.selected = selected;
        this.status = status;
        addMenuListener(new MenuListener() {
            @Override
            public void menuSelected(MenuEvent e) {
                refresh();
            }

            @Override
            public void menuDeselected(MenuEvent e) {}

            @Override
            public void menuCanceled(MenuEvent e) {}
        });
    }

    private void refresh() {
        removeAll();
        FileEntry entry = selected.get();
        if (entry == null) {
            add(disabled("No file selected"));
            return;
        }
        add(disabled("Looking for applications\u2026"));
        String url = entry.url();
        run(() -> {
            List<Application> apps = applications(url);
            SwingUtilities.invokeLater(() -> {
                if (selected.get() != entry) {
                    return;
                }
                removeAll();
                if (apps.isEmpty()) {
                    add(disabled("No application opens this file"));
                }
                for (int i = 0; i < apps.size(); i++) {
                    Application app = apps.get(i);
                    JMenuItem item = new JMenuItem(app.name + (i == 0 && apps.size() > 1 ? " (default)" : ""));
                    item.addActionListener(a -> open(entry, app));
                    add(item);
                }
                // The menu is already showing: let it take its new size.
                if (isPopupMenuVisible()) {
                    getPopupMenu().pack();
                }
            });
        });
    }

    /** On the desktop thread. */
    static List<Application> applications(String fileUrl) {
        List<Application> apps = new ArrayList<>();
        for (String url : OperatingSystemOSX.getExternalApplications(fileUrl)) {
            try {
                Path file = Path.of(URI.create(url));
                apps.add(new Application(file.toString(), displayName(file)));
            } catch (IllegalArgumentException notAFileUrl) {
                // Nothing this menu could start.
            }
        }
        return apps;
    }

    /** The Name= of the desktop entry's main group, else the file's name. */
    static String displayName(Path desktopFile) {
        try {
            boolean inEntry = false;
            for (String line : Files.readAllLines(desktopFile, StandardCharsets.UTF_8)) {
                String l = line.strip();
                if (l.startsWith("[")) {
                    inEntry = l.equals("[Desktop Entry]");
                } else if (inEntry && l.startsWith("Name=")) {
                    return l.substring(5).strip();
                }
            }
        } catch (IOException | RuntimeException unreadable) {
            // Fall back to the file's name.
        }
        String name = desktopFile.getFileName().toString();
        return name.endsWith(".desktop") ? name.substring(0, name.length() - 8) : name;
    }

    private void open(FileEntry entry, Application app) {
        String path = entry.file.toString();
        run(() -> {
            boolean started = OperatingSystemOSX.openFileWithApplication(path, app.desktopFile);
            SwingUtilities.invokeLater(() -> status.accept(started ? "Opened " + entry + " with " + app.name + "."
                    : "Could not open " + entry + " with " + app.name + "."));
        });
    }

    private static JMenuItem disabled(String text) {
        JMenuItem item = new JMenuItem(text);
        item.setEnabled(false);
        return item;
    }

    private void run(Runnable work) {
        try {
            desktop.execute(work);
        } catch (RejectedExecutionException closing) {
            // The window is closing.
        }
    }
}

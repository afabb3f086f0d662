import com.brindlex.core.osx.UserNotificationCenter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * On the notification daemon of gui-desktop-session (dunst): the time from the first of 100
 * deliveries, made from 8 threads at once, until the daemon holds all of them, for the layer
 * and for a plain GDBus client sending the same 100 Notify calls (notify_peer).
 * usage: NotificationBurstBench NOTIFY_PEER
 */
public final class NotificationBurstBench {
    private static final int BURST = 100;
    private static final int THREADS = 8;
    private static final int RUNS = 6;
    private static final Pattern LENGTH = Pattern.compile("(waiting|displayed)Length\\s+variant\\s+uint32 (\\d+)");

    /** Notifications dunst has received and not closed: waiting and displayed. */
    private static int held() throws Exception {
        Process p = new ProcessBuilder("dbus-send", "--session", "--print-reply=literal",
                "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                "org.freedesktop.DBus.Properties.GetAll", "string:org.dunstproject.cmd0").start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        int held = 0;
        Matcher m = LENGTH.matcher(out);
        while (m.find()) held += Integer.parseInt(m.group(2));
        return held;
    }

    /** dunst shows ten at a time: it is closed again until its queue is empty too. */
    private static void closeAll() throws Exception {
        do {
            new ProcessBuilder("dunstctl", "close-all").start().waitFor();
            Thread.sleep(10);
        } while (held() != 0);
    }

    private interface Burst {
        void send(String prefix) throws Exception;
    }

    private static double msUntilHeld(Burst burst, String prefix) throws Exception {
        closeAll();
        long t0 = System.nanoTime();
        burst.send(prefix);
        long end = t0 + 60_000_000_000L;
        while (held() < BURST) {
            if (System.nanoTime() > end) throw new IllegalStateException("dunst did not get all " + BURST);
        }
        return (System.nanoTime() - t0) / 1e6;
    }

    private static void layer(String prefix) throws Exception {
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final int first = t;
            threads.add(new Thread(() -> {
                for (int i = first; i < BURST; i += THREADS) {
                    UserNotificationCenter.nativeDeliverNotification(prefix + " " + i, null, "x", null);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread t : threads) t.join();
    }

    private static double median(double[] x) {
        double[] s = x.clone();
        Arrays.sort(s);
        return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    }

    public static void main(String[] args) throws Exception {
        Process[] peer = new Process[1];
        Burst plain = prefix -> peer[0] = new ProcessBuilder(args[0], prefix, Integer.toString(BURST))
                .inheritIO().start();
        msUntilHeld(NotificationBurstBench::layer, "warm-up");
        msUntilHeld(plain, "warm-up");
        peer[0].waitFor();
        double[] ours = new double[RUNS];
        double[] theirs = new double[RUNS];
        // In turns, each first every other time: dunst slows down as its history grows.
        for (int i = 0; i < RUNS; i++) {
            if (i % 2 == 0) ours[i] = msUntilHeld(NotificationBurstBench::layer, "layer " + i);
            theirs[i] = msUntilHeld(plain, "plain " + i);
            peer[0].waitFor();
            if (i % 2 == 1) ours[i] = msUntilHeld(NotificationBurstBench::layer, "layer " + i);
        }
        System.out.printf("layer, 8 threads:  median %.1f ms for %d notifications%n", median(ours), BURST);
        System.out.printf("plain GDBus client: median %.1f ms%n", median(theirs));
        System.out.printf("ratio layer / plain: %.2f (goal: at most 1.5)%n", median(ours) / median(theirs));
    }
}

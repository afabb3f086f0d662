package com.brindlex.core.osx;

/**
 * A program that delivers notifications and ends at once, the way a small tool would:
 * {@code DeliverThenExit PREFIX COUNT return|exit} (return from main, or System.exit).
 */
public final class DeliverThenExit {
    private DeliverThenExit() {}

    public static void main(String[] args) {
        int count = Integer.parseInt(args[1]);
        for (int i = 0; i < count; i++) {
            UserNotificationCenter.nativeDeliverNotification(args[0] + " " + i, null, "body " + i, null);
        }
        if (args[2].equals("exit")) System.exit(0);
    }
}

package com.brindlex.testing;

import java.nio.file.Path;

/**
 * The command that starts another JVM like the one running the test: this
 * JVM's java, or the runner's JVM command where one is set (LAYER_JAVA: a cross
 * build's target JVM, which runs only through the emulator; started directly
 * the kernel cannot run it and the shell tries it as a script).
 */
public final class ChildJava {
    private ChildJava() {}

    public static String command() {
        String runner = System.getenv("LAYER_JAVA");
        if (runner != null && !runner.isEmpty()) return runner;
        return Path.of(System.getProperty("java.home"), "bin", "java").toString();
    }
}

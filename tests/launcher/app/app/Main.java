package app;

import java.lang.management.ManagementFactory;
import java.nio.file.Path;

// The bundled program of the launcher's end-to-end tests: prints what it was
// started with, one "name=value" line each, so the driver can check it.
public final class Main {
  private static final String[] PROPERTIES = {
    "java.class.path", "java.library.path", "LibraryDirectory", "DocumentsDirectory",
    "ApplicationSupportDirectory", "CachesDirectory", "SandboxEnabled", "user.dir", "java.home",
    "sun.java.command"
  };

  public static void main(String[] args) {
    System.out.println("started=" + Helper.name());
    for (String name : PROPERTIES) {
      System.out.println("property." + name + "=" + System.getProperty(name));
    }
    for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
      System.out.println("option=" + option);
    }
    for (String arg : args) {
      System.out.println("arg=" + arg);
    }
    System.out.println("cwd=" + Path.of("").toAbsolutePath());
    System.out.println("env.LD_LIBRARY_PATH=" + System.getenv("LD_LIBRARY_PATH"));
    System.out.flush();
  }
}

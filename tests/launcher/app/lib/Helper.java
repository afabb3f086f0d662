package app;

// Lives in a jar of the bundle's Java folder, so a run proves the jar is on the class path.
public final class Helper {
  private Helper() {}

  public static String name() {
    return "helper-from-jar";
  }
}

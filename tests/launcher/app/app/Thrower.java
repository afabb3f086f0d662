package app;

// A main class that fails, which makes the Java runtime return a non-zero result.
public final class Thrower {
  public static void main(String[] args) {
    System.out.println("started=thrower");
    throw new IllegalStateException("thrown on purpose");
  }
}

package app;

import java.util.prefs.Preferences;

// Writes the user's override of one default option the way the application
// itself would: java.util.prefs, node <identifier path>/JVMOptions.
// usage: WriteOverride NODE_PATH IDENTIFIER OPTION
public final class WriteOverride {
  public static void main(String[] args) throws Exception {
    Preferences node = Preferences.userRoot().node(args[0]).node("JVMOptions");
    node.put(args[1], args[2]);
    node.flush();
  }
}

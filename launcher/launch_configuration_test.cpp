/*
 * Exercises reading the launch configuration against real files: a test writes an Info.plist, and
 * where needed a Java folder and a user's preferences node, under a temporary root, then compares
 * the resulting pieces or the reason of the raised exception. The environment is part of the
 * input, because the user's folders, the user's overrides and the language of error texts depend
 * on it; the fixture therefore sets it before each test body. Table-driven tests rewrite the same
 * files from case to case, so what one case leaves behind must be overwritten or removed before
 * the next. The string helpers at the end need no files and run without the fixture.
 */
#include "launcher/launch_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "launcher/launch_error.h"
#include "platform/foundation/testing/temporary_directory.h"

namespace fs = std::filesystem;
using layer::foundation::Bundle;
using layer::foundation::Exception;
using layer::foundation::UserDefaults;

namespace launcher {
namespace {

// GoogleTest builds a new fixture object for each test, so no test sees the folders of another.
// The environment and the working directory belong to the process instead: SetUp sets the former
// anew, and a test that changes the latter has to put it back itself.
class LaunchConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.c_str(), 1);
    // With the XDG variables unset, the standard folders fall back to places under HOME such as
    // .local/share and .cache, which the expected values spell out. LC_ALL and LC_MESSAGES would
    // take precedence over LANG and so defeat the "C" set below.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "LC_ALL", "LC_MESSAGES"})
      unsetenv(variable);
    // In the "C" locale and without a strings file, a launch error's reason is its bare key, which
    // lets tests compare with constants such as kMainClassNameRequired.
    setenv("LANG", "C", 1);
    // An existing Java folder, even an empty one, gets the default bundle past
    // JavaDirectoryNotFound. The home folder is not created here; a test that has to enter it
    // makes it first.
    fs::create_directories(app_ + "/Contents/Java");
  }
  // Replaces the whole Info.plist, so entries of an earlier call are gone. Only Contents is
  // created for another `app`, not Contents/Java, which the missing-folder cases depend on. The
  // identifier is fixed because writeOverride's path is derived from it.
  void writeInfo(const std::string& entries, const std::string& app = {}) {
    std::string bundle = app.empty() ? app_ : app;
    fs::create_directories(bundle + "/Contents");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a test reads it.
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
        << "<key>CFBundleIdentifier</key><string>org.example.app</string>\n"
        << entries << "</dict></plist>\n";
  }
  // The folders follow from the identifier: org.example.app gives the key /org/example/app/, and
  // the JVMOptions node below it is what defaultOptions looks up as "JVMOptions/".
  void writeOverride(const std::string& entries) {
    root_.write("home/.java/.userPrefs/org/example/app/JVMOptions/prefs.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<map MAP_XML_VERSION=\"1.0\">" +
                    entries + "</map>");
  }
  // Builds a new Bundle on each call, so a test can change Info.plist or the folders and read
  // again.
  LaunchConfiguration read(const std::string& app = {}) {
    return readLaunchConfiguration(Bundle(app.empty() ? app_ : app), UserDefaults::standardUserDefaults());
  }
  // Only the reason is returned, not the exception's name. An exception of another type passes
  // through and fails the test.
  std::string failureOf(const std::string& app = {}) {
    try {
      read(app);
    } catch (const Exception& e) {
      return e.reason();
    }
    // Returned as text rather than reported here, so that the caller's comparison shows which
    // reason was expected.
    return "no failure";
  }

  // Must stay the first member: the paths below are initialised from it in declaration order. The
  // space and the two-byte UTF-8 letter in its name take such characters through the paths built
  // in these tests.
  layer::testing::TemporaryDirectory root_{"launch configuration \xC3\xA9"};
  std::string home_ = (root_.path() / "home").string();
  std::string app_ = (root_.path() / "My App.app").string();
  std::string java_ = app_ + "/Contents/Java";
};

TEST_F(LaunchConfigurationTest, EveryPieceFromAFullInfoPlist) {
  // The main class name contains the placeholder on purpose. "$" and "_" are legal in a Java
  // identifier, so the name is accepted, and it must come out unreplaced. The lower-case
  // "$app_root" shows that the match is case-sensitive.
  writeInfo(R"(<key>JVMMainClassName</key><string>app.$APP_ROOT.Main</string>
<key>JVMOptions</key><array><string>-Dtwice=$APP_ROOT:$APP_ROOT</string><string>-Xmx256m</string></array>
<key>JVMDefaultOptions</key><dict><key>a</key><string>-Da=$APP_ROOT</string><key>b</key><string>-Db=1</string></dict>
<key>JVMArguments</key><array><string>$APP_ROOT/data</string><string>$app_root</string></array>)");
  LaunchConfiguration c = read();
  // The Classes entry is present although no such folder exists; it is added without a check.
  EXPECT_EQ(c.classPathOption, "-Djava.class.path=" + java_ + "/Classes");
  EXPECT_EQ(c.libraryPathOption, "-Djava.library.path=" + app_ + "/Contents/MacOS");
  EXPECT_EQ(c.libraryDirectoryOption, "-DLibraryDirectory=" + home_ + "/.local/share");
  EXPECT_EQ(c.documentsDirectoryOption, "-DDocumentsDirectory=" + home_ + "/Documents");
  // Equal to the Library folder above, since both lookups lead to .local/share in this
  // environment.
  EXPECT_EQ(c.applicationSupportDirectoryOption, "-DApplicationSupportDirectory=" + home_ + "/.local/share");
  EXPECT_EQ(c.cachesDirectoryOption, "-DCachesDirectory=" + home_ + "/.cache");
  EXPECT_EQ(c.sandboxEnabledOption, "-DSandboxEnabled=false");
  EXPECT_EQ(c.options, (std::vector<std::string>{"-Dtwice=" + app_ + ":" + app_, "-Xmx256m"}));
  EXPECT_EQ(c.defaultOptions, (std::vector<std::string>{"-Da=" + app_, "-Db=1"}));
  EXPECT_EQ(c.mainClassName, "app.$APP_ROOT.Main");
  EXPECT_EQ(c.arguments, (std::vector<std::string>{app_ + "/data", "$app_root"}));
}

TEST_F(LaunchConfigurationTest, ClassPathHoldsClassesThenTheJarNamesOfTheJavaFolder) {
  writeInfo("<key>JVMMainClassName</key><string>Main</string>");
  EXPECT_EQ(read().classPathOption, "-Djava.class.path=" + java_ + "/Classes");
  // Three names are left out by the suffix test: "c.JAR" by its case, "notes.txt" by its ending,
  // and "jar" because it is shorter than four characters. "lib/inner.jar" is missed because the
  // folder is not searched in depth. b.jar is written before a.jar, yet the result is expected in
  // name order; classPathOption does no sorting, so that order comes from the directory listing.
  for (const char* name : {"b.jar", "a.jar", "c.JAR", "notes.txt", "jar", "lib/inner.jar"})
    root_.write(fs::path(java_).lexically_relative(root_.path()) / name, "");
  // A folder is taken as well, since only the name is looked at.
  fs::create_directories(java_ + "/folder.jar");
  EXPECT_EQ(read().classPathOption,
            "-Djava.class.path=" + java_ + "/Classes:" + java_ + "/a.jar:" + java_ + "/b.jar:" + java_ + "/folder.jar");
}

TEST_F(LaunchConfigurationTest, LaunchErrorsComeInTheirOrder) {
  // Here the colon is in a parent folder's name, which counts too because the whole bundle path is
  // searched.
  const std::string colonApp = (root_.path() / "a:b" / "My App.app").string();
  // Cases carry several problems at once where the order matters. The first has no main class, a
  // colon and no Java folder, and must report the main class; the second supplies the class, so
  // the colon comes before the missing folder.
  struct Case {
    const char* what;
    std::string app;
    bool mainClass;
    bool javaFolder;
    const char* reason;
  } cases[] = {
      {"no main class before the colon", colonApp, false, false, kMainClassNameRequired},
      {"colon before the Java folder", colonApp, true, false, kBundlePathContainsColon},
      {"colon in the bundle's own name", (root_.path() / "My:App.app").string(), true, true, kBundlePathContainsColon},
      {"missing Java folder", (root_.path() / "Other.app").string(), true, false, kJavaDirectoryNotFound},
      {"Java folder is a file", (root_.path() / "File.app").string(), true, false, kJavaDirectoryNotFound},
  };
  // Listing a plain file yields no names, which ends in the same error as an absent folder.
  root_.write("File.app/Contents/Java", "not a folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeInfo(c.mainClass ? "<key>JVMMainClassName</key><string>Main</string>" : "", c.app);
    if (c.javaFolder) fs::create_directories(c.app + "/Contents/Java");
    EXPECT_EQ(failureOf(c.app), c.reason);
  }
}

// "x:evil.jar" would put JAVA/x and a relative evil.jar, found from the
// working directory, on the class path.
TEST_F(LaunchConfigurationTest, AJarNameHoldingAColonIsALaunchError) {
  writeInfo("<key>JVMMainClassName</key><string>Main</string>");
  root_.write(fs::path(java_).lexically_relative(root_.path()) / "a.jar", "");
  root_.write(fs::path(java_).lexically_relative(root_.path()) / "x:evil.jar", "");
  EXPECT_EQ(failureOf(), kJarNameContainsColon);
  fs::remove(java_ + "/x:evil.jar");
  // The suffix is tested before the colon, so a file that would not go on the class path may hold
  // one.
  root_.write(fs::path(java_).lexically_relative(root_.path()) / "notes:2.txt", "");
  EXPECT_EQ(read().classPathOption, "-Djava.class.path=" + java_ + "/Classes:" + java_ + "/a.jar");
}

TEST_F(LaunchConfigurationTest, OptionsMustBeOptionsAndTheMainClassAClassName) {
  const std::string main = "<key>JVMMainClassName</key><string>Main</string>";
  struct Case {
    const char* what;
    std::string info;
    // Takes effect only when the bundle has JVMDefaultOptions, hence the empty dictionary in the
    // case that uses it.
    std::string override;  // entries of the user's JVMOptions node
    std::string reason;
  } cases[] = {
      {"an option without its dash",
       main + "<key>JVMOptions</key><array><string>-ea</string><string>Xmx1g</string></array>", "",
       "Info.plist: JVMOptions[1] is not a Java option: it does not start with \"-\""},
      {"an empty option", main + "<key>JVMOptions</key><array><string></string></array>", "",
       "Info.plist: JVMOptions[0] is not a Java option: it does not start with \"-\""},
      {"a default option without its dash",
       main + "<key>JVMDefaultOptions</key><dict><key>gc</key><string>PrintArgs</string></dict>", "",
       "Info.plist: JVMDefaultOptions/gc is not a Java option: it does not start with \"-\""},
      {"a user's option without its dash", main + "<key>JVMDefaultOptions</key><dict/>",
       "<entry key=\"heap\" value=\"Xmx2g\"/>",
       "user defaults /org/example/app/: JVMOptions/heap is not a Java option: it does not start with \"-\""},
      {"an option as the main class", "<key>JVMMainClassName</key><string>-version</string>", "",
       "Info.plist: JVMMainClassName is not a Java class name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the override of one case would still be merged in the next.
    fs::remove_all(home_ + "/.java");
    if (!c.override.empty()) writeOverride(c.override);
    writeInfo(c.info);
    EXPECT_EQ(failureOf(), c.reason);
  }
  // Bytes from 0x80 up count as letters, so the UTF-8 name passes byte by byte.
  for (const char* name : {"app.Main", "app/Main", "$x._y.Z9", "\xC3\xA9t\xC3\xA9.Main", "app.$APP_ROOT.Main"}) {
    SCOPED_TRACE(name);
    writeInfo(std::string("<key>JVMMainClassName</key><string>") + name + "</string>");
    EXPECT_EQ(read().mainClassName, name);
  }
  // In "app..Main" the second dot stands where an identifier must start and is refused at once.
  // "app.Main." and the empty name get through the loop but end still waiting for a start, so the
  // final check refuses them.
  for (const char* name : {"", "9app.Main", "app..Main", "app.Main.", ".Main", "app Main", "app.Main;rm"}) {
    SCOPED_TRACE(name);
    writeInfo(std::string("<key>JVMMainClassName</key><string>") + name + "</string>");
    EXPECT_EQ(failureOf(), "Info.plist: JVMMainClassName is not a Java class name");
  }
}

// java.util.prefs makes a child node for node("JVMOptions").node("extra"), and
// an empty folder is one too: neither is an option, and neither stops the launch.
TEST_F(LaunchConfigurationTest, ChildNodesOfTheUsersOptionsAreIgnored) {
  writeInfo("<key>JVMMainClassName</key><string>Main</string><key>JVMDefaultOptions</key><dict/>");
  writeOverride("<entry key=\"heap\" value=\"-Xmx2g\"/>");
  // This value has its dash and would pass as an option, so the node must be skipped for being a
  // dictionary, not for its content.
  root_.write("home/.java/.userPrefs/org/example/app/JVMOptions/extra/prefs.xml",
              "<map><entry key=\"k\" value=\"-Dk=1\"/></map>");
  fs::create_directories(home_ + "/.java/.userPrefs/org/example/app/JVMOptions/empty");
  EXPECT_EQ(read().defaultOptions, (std::vector<std::string>{"-Xmx2g"}));
}

TEST_F(LaunchConfigurationTest, LaunchErrorsUseTheBundlesLocalizedText) {
  writeInfo("");
  root_.write("My App.app/Contents/Resources/de.lproj/Localizable.strings",
              "\"MainClassNameRequired\" = \"Keine Hauptklasse angegeben.\";");
  // Set after SetUp chose "C"; the next test's SetUp resets it.
  setenv("LANG", "de_DE.UTF-8", 1);
  try {
    read();
    // Keeps the test from passing when nothing is raised, as the checks stand only in the handler.
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.name(), kJavaLaunchError);
    EXPECT_EQ(e.reason(), "Keine Hauptklasse angegeben.");
  }
}

// Merging goes by identifier, and the result is in identifier order rather than file order: the
// bundle lists heap before gc, yet gc's option is expected first. The user's values get the
// "$APP_ROOT" replacement too.
TEST_F(LaunchConfigurationTest, DefaultOptionsMergeWithTheUsersOverride) {
  const std::string main = "<key>JVMMainClassName</key><string>Main</string>";
  struct Case {
    const char* what;
    std::string defaults;  // the JVMDefaultOptions entry, or empty for none
    std::string override;  // entries of the user's JVMOptions node, or empty for no node
    std::vector<std::string> expected;
  } cases[] = {
      {"no defaults: the override is not read", "", "<entry key=\"heap\" value=\"-Xmx2g\"/>", {}},
      {"empty defaults: exactly the user's values",
       "<dict/>",
       "<entry key=\"heap\" value=\"-Xmx2g\"/><entry key=\"root\" value=\"-Dr=$APP_ROOT\"/>",
       {"-Xmx2g", "-Dr=" + app_}},
      {"the user's value replaces the bundle's",
       "<dict><key>heap</key><string>-Xmx1g</string><key>gc</key><string>-XX:+UseSerialGC</string></dict>",
       "<entry key=\"heap\" value=\"-Xmx3g\"/>",
       {"-XX:+UseSerialGC", "-Xmx3g"}},
      {"no override node", "<dict><key>heap</key><string>-Xmx1g</string></dict>", "", {"-Xmx1g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_ + "/.java");
    if (!c.override.empty()) writeOverride(c.override);
    writeInfo(main + (c.defaults.empty() ? "" : "<key>JVMDefaultOptions</key>" + c.defaults));
    EXPECT_EQ(read().defaultOptions, c.expected);
  }
}

// The origin in the message leads to the exact value: an index for an array element, a key after
// "/" for a dictionary entry.
TEST_F(LaunchConfigurationTest, ValuesOfTheWrongTypeRaiseWithTheirOrigin) {
  struct Case {
    const char* what;
    std::string entries;
    const char* reason;
  } cases[] = {
      {"options as a string", "<key>JVMOptions</key><string>-Xmx1g</string>",
       "Info.plist: JVMOptions is a string where an array is expected"},
      {"a number among the options", "<key>JVMOptions</key><array><string>-ea</string><integer>3</integer></array>",
       "Info.plist: JVMOptions[1] is an integer where a string is expected"},
      {"default options as an array", "<key>JVMDefaultOptions</key><array/>",
       "Info.plist: JVMDefaultOptions is an array where a dictionary is expected"},
      {"a default option as a boolean", "<key>JVMDefaultOptions</key><dict><key>x</key><true/></dict>",
       "Info.plist: JVMDefaultOptions/x is a boolean where a string is expected"},
      {"arguments as a dictionary", "<key>JVMArguments</key><dict/>",
       "Info.plist: JVMArguments is a dictionary where an array is expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeInfo("<key>JVMMainClassName</key><string>Main</string>" + c.entries);
    EXPECT_EQ(failureOf(), c.reason);
  }
  // Kept out of the table because its loop writes a valid main class in front of each case's
  // entries.
  writeInfo("<key>JVMMainClassName</key><real>1.5</real>");
  EXPECT_EQ(failureOf(), "Info.plist: JVMMainClassName is a real number where a string is expected");
}

TEST_F(LaunchConfigurationTest, SandboxFlagNeedsAContainersFolder) {
  writeInfo("<key>JVMMainClassName</key><string>Main</string>");
  root_.write("home/.local/share/Containers", "a file");
  EXPECT_EQ(read().sandboxEnabledOption, "-DSandboxEnabled=false");
  // The file has to go first, as a folder cannot be created under a name already taken by a file.
  fs::remove(home_ + "/.local/share/Containers");
  fs::create_directories(home_ + "/.local/share/Containers");
  EXPECT_EQ(read().sandboxEnabledOption, "-DSandboxEnabled=true");
}

TEST_F(LaunchConfigurationTest, WorkingDirectoryFollowsTheSetting) {
  const fs::path start = fs::current_path();
  fs::create_directories(app_ + "/Contents/Resources");
  // Needed for the case without a setting: chdir to an absent home folder would fail and leave the
  // process where it was.
  fs::create_directories(home_);
  struct Case {
    const char* what;
    std::string entry;
    std::string expected;
  } cases[] = {
      {"below the bundle", "<key>WorkingDirectory</key><string>$APP_ROOT/Contents/Resources</string>",
       app_ + "/Contents/Resources"},
      {"absent: the home folder", "", home_},
      {"missing folder: unchanged", "<key>WorkingDirectory</key><string>/nonexistent/folder</string>",
       root_.path().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the root, so the unchanged result of the last one cannot be confused
    // with the folder entered by the case before it.
    fs::current_path(root_.path());
    writeInfo(c.entry);
    changeWorkingDirectory(Bundle(app_));
    EXPECT_EQ(fs::current_path().string(), c.expected);
  }
  fs::current_path(start);
}

TEST(LaunchStringsTest, AppRootAndPathComponents) {
  // The bundle path itself contains the placeholder, and the search must resume behind the
  // inserted text or it would never end. The inserted path has 12 characters: the first
  // replacement is at 0, the search goes on from 12, finds the second at 15 and finishes at 27,
  // the end of the text.
  EXPECT_EQ(replacingAppRoot("$APP_ROOT/a:$APP_ROOT", "/b/$APP_ROOT"), "/b/$APP_ROOT/a:/b/$APP_ROOT");
  EXPECT_EQ(replacingAppRoot("$APP_ROO", "/b"), "$APP_ROO");
  EXPECT_EQ(userOverrideKey("org.example.app"), "/org/example/app/");
  EXPECT_EQ(appendingPathComponent("/a/", "/b/"), "/a/b");
  // A lone "/" is kept as the base and already serves as the separator, so no second one is added.
  EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(appendingPathComponent("/a", ""), "/a");
}

}  // namespace
}  // namespace launcher

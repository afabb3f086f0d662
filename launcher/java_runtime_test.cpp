/*
 * Checks the argument vector, the choice of library path, the launch error and the call of the
 * entry point without starting a real Java program. The library tests build a small bundle in a
 * temporary folder, writing its Info.plist before a Bundle is made from it. The last test loads a
 * recording library in place of libjli.so and compares the values it wrote down.
 */
#include "launcher/java_runtime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "launcher/launch_error.h"
#include "platform/foundation/testing/temporary_directory.h"

using layer::foundation::Bundle;
using layer::foundation::Exception;

namespace launcher {
namespace {

// The seven fixed properties all differ, so an exchanged pair shows up in the comparisons; the
// parameters fill the lists whose length varies.
LaunchConfiguration configurationWith(std::vector<std::string> options, std::vector<std::string> defaults,
                                      std::vector<std::string> arguments) {
  return LaunchConfiguration{"-Djava.class.path=J/Classes",
                             "-Djava.library.path=B/Contents/MacOS",
                             "-DLibraryDirectory=L",
                             "-DDocumentsDirectory=D",
                             "-DApplicationSupportDirectory=A",
                             "-DCachesDirectory=C",
                             "-DSandboxEnabled=false",
                             std::move(options),
                             std::move(defaults),
                             "app.Main",
                             std::move(arguments)};
}

TEST(ArgumentVectorTest, EntriesFollowTheFixedOrder) {
  struct Case {
    const char* what;
    LaunchConfiguration configuration;
    std::vector<std::string> expectedTail;  // from index 8 on
  } cases[] = {
      {"nothing optional", configurationWith({}, {}, {}), {"app.Main"}},
      {"two options, one default, three arguments",
       configurationWith({"-Xmx1g", "-ea"}, {"-Xss2m"}, {"a", "b", "c"}),
       {"-Xmx1g", "-ea", "-Xss2m", "app.Main", "a", "b", "c"}},
  };
  const char* programName = "./My App.app/Contents/MacOS/launcher";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArgumentVector vector(programName, c.configuration);
    // 8 is the program name plus the seven fixed properties; with the second case's seven tail
    // entries count() is 15.
    ASSERT_EQ(vector.count(), static_cast<int>(8 + c.expectedTail.size()));
    EXPECT_EQ(vector[0], programName);  // the same pointer, not a copy
    std::vector<std::string> head(vector.data() + 1, vector.data() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"-Djava.class.path=J/Classes", "-Djava.library.path=B/Contents/MacOS",
                                              "-DLibraryDirectory=L", "-DDocumentsDirectory=D",
                                              "-DApplicationSupportDirectory=A", "-DCachesDirectory=C",
                                              "-DSandboxEnabled=false"}));
    EXPECT_EQ(std::vector<std::string>(vector.data() + 8, vector.data() + vector.count()), c.expectedTail);
    // The terminating null is outside count() but must be there, as in any C argv.
    EXPECT_EQ(vector.data()[vector.count()], nullptr);
  }
}

class JavaRuntimeTest : public ::testing::Test {
 protected:
  void writeInfo(const std::string& entries) {
    bundle_.write("App.app/Contents/Info.plist", "<plist version=\"1.0\"><dict>" + entries + "</dict></plist>");
  }
  // Must stay declared before app_, whose initialiser uses its path: members are initialised in
  // order of declaration.
  layer::testing::TemporaryDirectory bundle_{"java runtime"};
  std::string app_ = (bundle_.path() / "App.app").string();
};

TEST_F(JavaRuntimeTest, LibraryPathComesFromTheNamedPlugInOrTheDefault) {
  writeInfo("");
  EXPECT_EQ(runtimeLibraryPath(Bundle(app_)), defaultRuntimeLibraryPath());
  // Slashes around the name must not double the separators: the three spellings give one path.
  for (const char* name : {"jdk-17", "jdk-17/", "/jdk-17"}) {
    SCOPED_TRACE(name);
    writeInfo(std::string("<key>JVMRuntime</key><string>") + name + "</string>");
    EXPECT_EQ(runtimeLibraryPath(Bundle(app_)), app_ + "/Contents/PlugIns/jdk-17/Contents/Home/lib/libjli.so");
  }
  // A value of the wrong type is an error, not a reason to use the default.
  writeInfo("<key>JVMRuntime</key><integer>17</integer>");
  EXPECT_THROW(runtimeLibraryPath(Bundle(app_)), Exception);
}

TEST_F(JavaRuntimeTest, AMissingLibraryOrEntryPointIsAJreLoadError) {
  writeInfo("");
  bundle_.write("App.app/Contents/Resources/en.lproj/Localizable.strings", "\"JRELoadError\" = \"No Java here.\";");
  // The expected reason is the text of the English strings file written above, so the language is
  // set before the error is raised.
  setenv("LANG", "en_US.UTF-8", 1);
  // The first path does not exist, so dlopen fails; the C library opens but has no JLI_Launch, so
  // dlsym fails. Both must end in the same error.
  for (const std::string& library : {app_ + "/missing/libjli.so", std::string("libc.so.6")}) {
    SCOPED_TRACE(library);
    try {
      JavaRuntime::loadLibrary(library, Bundle(app_));
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.name(), kJavaLaunchError);
      EXPECT_EQ(e.reason(), "No Java here.");
      EXPECT_FALSE(e.userInfo());
    }
  }
}

TEST_F(JavaRuntimeTest, EntryPointGetsTheFourteenValuesAndItsResultComesBack) {
  writeInfo("");
  std::string out = (bundle_.path() / "call").string();
  // These variables tell the recording library where to write and what to return, so they are set
  // before launch calls it.
  setenv("RECORDING_JLI_OUT", out.c_str(), 1);
  setenv("RECORDING_JLI_RESULT", "42", 1);
  JavaRuntime runtime = JavaRuntime::loadLibrary(RECORDING_JLI_LIBRARY, Bundle(app_));
  ArgumentVector arguments("launcher", configurationWith({"-ea"}, {}, {"x"}));
  EXPECT_EQ(runtime.launch(arguments), 42);
  std::ifstream in(out);
  std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // argc is 11: the program name, seven properties, one option, the main class and one argument.
  // The entry at argc is recorded too, to show that the null reaches the runtime.
  EXPECT_EQ(
      recorded,
      "argc=11\nargv[0]=launcher\nargv[1]=-Djava.class.path=J/Classes\nargv[2]=-Djava.library.path=B/Contents/MacOS\n"
      "argv[3]=-DLibraryDirectory=L\nargv[4]=-DDocumentsDirectory=D\nargv[5]=-DApplicationSupportDirectory=A\n"
      "argv[6]=-DCachesDirectory=C\nargv[7]=-DSandboxEnabled=false\nargv[8]=-ea\nargv[9]=app.Main\nargv[10]=x\n"
      "argv[argc]=(null)\njargc=0\njargv=(null)\nappclassc=0\nappclassv=(null)\nfullversion=\ndotversion=\n"
      "pname=java\nlname=java\njavaargs=0\ncpwildcard=0\njavaw=0\nergo=0\n");
}

}  // namespace
}  // namespace launcher

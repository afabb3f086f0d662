// The Java runtime: its launcher library (libjli.so) opened with dlopen, and
// the one call of its entry point JLI_Launch, which creates the virtual
// machine, runs the main class and returns when the program has ended.
//
// The library is PLUGINS/RUNTIME/Contents/Home/lib/libjli.so when Info.plist
// names a RUNTIME folder of the bundle's built-in plug-ins (JVMRuntime), or
// the build's default runtime otherwise. Only that one location is tried.
//
//   JavaRuntime runtime = JavaRuntime::load(bundle);      // raises JRELoadError
//   ArgumentVector arguments(commandName, configuration);
//   int result = runtime.launch(arguments);
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "launcher/launch_configuration.h"
#include "platform/foundation/bundle/bundle.h"

namespace launcher {

// The entry point of the runtime's launcher library.
using JLI_Launch_t = int (*)(int argc, char** argv, int jargc, const char** jargv, int appclassc,
                             const char** appclassv, const char* fullversion, const char* dotversion, const char* pname,
                             const char* lname, jboolean javaargs, jboolean cpwildcard, jboolean javaw, jint ergo);

// The runtime's argument vector: the program name as the process received it,
// the seven fixed properties, the options, the default options, the main class
// and its arguments. Holds count() entries and one null after them.
class ArgumentVector {
 public:
  ArgumentVector(const char* programName, const LaunchConfiguration& configuration);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int count() const { return static_cast<int>(pointers_.size() - 1); }
  char** data() { return pointers_.data(); }
  const char* operator[](int index) const { return pointers_.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::string> strings_;  // entries 1 onwards, owned for as long as the runtime runs
  std::vector<char*> pointers_;
};

// The path of the runtime's launcher library for this bundle (see above).
std::string runtimeLibraryPath(const layer::foundation::Bundle& bundle);

// The default runtime's launcher library, fixed when the launcher is built.
const char* defaultRuntimeLibraryPath();

class JavaRuntime {
 public:
  // Opens the library and finds JLI_Launch; raises the launch error
  // JRELoadError when either fails. The library stays loaded.
  static JavaRuntime load(const layer::foundation::Bundle& bundle);
  static JavaRuntime loadLibrary(const std::string& libraryPath, const layer::foundation::Bundle& bundle);

  // Calls JLI_Launch on this thread and returns what it returns.
  int launch(ArgumentVector& arguments) const;

 private:
  explicit JavaRuntime(JLI_Launch_t entry) : entry_(entry) {}
  JLI_Launch_t entry_;
};

}  // namespace launcher

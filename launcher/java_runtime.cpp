/*
 * Turns a launch configuration into a C argument vector, finds the runtime's launcher library for
 * a bundle and calls its entry point. load picks the path and loadLibrary opens it, so a
 * JavaRuntime exists only once JLI_Launch was found. The vector must outlive the launch, since the
 * runtime is given pointers into it.
 */
#include "launcher/java_runtime.h"

#include <dlfcn.h>

#include "launcher/launch_error.h"

#ifndef LAUNCHER_DEFAULT_RUNTIME_LIBRARY
#error "LAUNCHER_DEFAULT_RUNTIME_LIBRARY must name the default runtime's libjli.so"
#endif

namespace launcher {

ArgumentVector::ArgumentVector(const char* programName, const LaunchConfiguration& configuration) {
  strings_ = {configuration.classPathOption,
              configuration.libraryPathOption,
              configuration.libraryDirectoryOption,
              configuration.documentsDirectoryOption,
              configuration.applicationSupportDirectoryOption,
              configuration.cachesDirectoryOption,
              configuration.sandboxEnabledOption};
  strings_.insert(strings_.end(), configuration.options.begin(), configuration.options.end());
  strings_.insert(strings_.end(), configuration.defaultOptions.begin(), configuration.defaultOptions.end());
  // The Java launcher reads options only up to the main class and passes what follows to the
  // program, so the options must stand before it.
  strings_.push_back(configuration.mainClassName);
  strings_.insert(strings_.end(), configuration.arguments.begin(), configuration.arguments.end());

  // Two more than strings_: the program name in front and the null at the end.
  pointers_.reserve(strings_.size() + 2);
  pointers_.push_back(const_cast<char*>(programName));  // the very string the process received
  // Taken only now that strings_ is complete: further growth could move the strings and leave
  // these pointers dangling.
  for (std::string& entry : strings_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

const char* defaultRuntimeLibraryPath() { return LAUNCHER_DEFAULT_RUNTIME_LIBRARY; }

std::string runtimeLibraryPath(const layer::foundation::Bundle& bundle) {
  const layer::foundation::PropertyList* runtime = bundle.objectForInfoDictionaryKey("JVMRuntime");
  if (!runtime) return defaultRuntimeLibraryPath();
  // A value that is not a string raises here instead of falling back to the default.
  std::string path = appendingPathComponent(bundle.builtInPlugInsPath(), runtime->stringValue());
  return appendingPathComponent(path, "Contents/Home/lib/libjli.so");
}

JavaRuntime JavaRuntime::load(const layer::foundation::Bundle& bundle) {
  return loadLibrary(runtimeLibraryPath(bundle), bundle);
}

JavaRuntime JavaRuntime::loadLibrary(const std::string& libraryPath, const layer::foundation::Bundle& bundle) {
  void* library = dlopen(libraryPath.c_str(), RTLD_LAZY);  // never closed: the runtime runs until the end
  void* entry = library ? dlsym(library, "JLI_Launch") : nullptr;
  if (!entry) raiseLaunchError(bundle, kJRELoadError);
  return JavaRuntime(reinterpret_cast<JLI_Launch_t>(entry));
}

int JavaRuntime::launch(ArgumentVector& arguments) const {
  return entry_(arguments.count(), arguments.data(), 0, nullptr, 0, nullptr, "", "", "java", "java", JNI_FALSE,
                JNI_FALSE, JNI_FALSE, 0);
}

}  // namespace launcher

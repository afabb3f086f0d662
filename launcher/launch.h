// The launch: from the main bundle's settings to the running Java program.
//
// The steps run in a fixed order, and the first that fails decides what the
// user sees: working directory; privileged relaunch; the runtime library
// (JRELoadError); the main class (MainClassNameRequired); the bundle path
// (BundlePathContainsColon); the class path (JavaDirectoryNotFound,
// JarNameContainsColon); the other pieces; then the runtime's entry point,
// which runs the whole program.
#pragma once

namespace launcher {

// `commandName` is the path by which the process was started, passed on to
// the runtime unchanged. Returns 0 when the launcher has started itself again
// with administrator rights, otherwise what the runtime returned. Every fatal
// problem leaves as a layer::foundation::Exception; nothing is caught here.
int launch(const char* commandName);

}  // namespace launcher

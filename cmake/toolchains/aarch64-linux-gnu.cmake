# Cross build for arm64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu)
# against a sysroot of Debian's arm64 packages (scripts/cross/make-sysroot).
# Programs built for the target run through qemu-aarch64 with the sysroot as
# its library prefix: ctest's tests, and through LAYER_TARGET_RUNNER the
# scripts that start target programs (see cmake/LayerTargets.cmake).
#
#   cmake -S . -B build-arm64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DLAYER_SYSROOT=DIR
# scripts/cross-test arm64 makes the sysroot and does all of this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LAYER_MULTIARCH aarch64-linux-gnu)

if(NOT LAYER_SYSROOT AND DEFINED ENV{LAYER_SYSROOT})
  set(LAYER_SYSROOT "$ENV{LAYER_SYSROOT}")
endif()
if(NOT LAYER_SYSROOT OR NOT EXISTS "${LAYER_SYSROOT}/usr/include")
  message(FATAL_ERROR "LAYER_SYSROOT must name an arm64 sysroot (scripts/cross/make-sysroot makes one)")
endif()
set(LAYER_SYSROOT "${LAYER_SYSROOT}" CACHE PATH "the arm64 sysroot")
# The checks CMake compiles in separate projects need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAYER_SYSROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${LAYER_SYSROOT}")

# Libraries, headers and packages from the sysroot only; programs (javac, ffmpeg,
# the encoders of the fixtures) from the host.
set(CMAKE_FIND_ROOT_PATH "${LAYER_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files and prefixes their paths with it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${LAYER_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${LAYER_SYSROOT}/usr/lib/${LAYER_MULTIARCH}/pkgconfig:${LAYER_SYSROOT}/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Always named explicitly: nothing relies on the kernel's binfmt_misc. So a
# target program cannot start another target program; GIO starts applications
# through a helper program, and the host's helper does the same job.
find_program(LAYER_QEMU qemu-aarch64 REQUIRED)
# LAYER_UNDER_EMULATOR tells a test that the processor time it sees runs many
# times slower than on the hardware (libraries with time limits do less).
set(CMAKE_CROSSCOMPILING_EMULATOR "${LAYER_QEMU};-L;${LAYER_SYSROOT};-E;LAYER_UNDER_EMULATOR=1")
find_program(LAYER_HOST_GIO_LAUNCH_DESKTOP gio-launch-desktop
             PATHS /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/glib-2.0 /usr/libexec NO_DEFAULT_PATH)
if(LAYER_HOST_GIO_LAUNCH_DESKTOP)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR "-E" "GIO_LAUNCH_DESKTOP=${LAYER_HOST_GIO_LAUNCH_DESKTOP}")
endif()

# The target's JDK, for libjvm and the JNI headers, and for the Java tests.
set(LAYER_TARGET_JAVA_HOME "${LAYER_SYSROOT}/usr/lib/jvm/default-java")

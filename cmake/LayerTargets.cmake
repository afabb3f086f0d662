# Helpers that every folder uses to declare its targets, so that the rules
# (visibility, export check, test registration) live in one place.

# The target architecture, as the per-architecture source files are named
# (<name>_x86_64.cpp, <name>_aarch64.cpp): the vector code and its dispatch.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(LAYER_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(LAYER_ARCH aarch64)
else()
  message(FATAL_ERROR "The layer builds for x86-64 and arm64, not for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# Scripts that start programs built for the target: ${CMAKE_BINARY_DIR}/run-target
# runs one (through the emulator in a cross build, as it is otherwise), and in a
# cross build ${CMAKE_BINARY_DIR}/java-for-tests is the target's java command.
# Test scripts receive them as LAYER_TARGET_RUNNER and LAYER_JAVA (unset in a
# native build, where they start programs directly and take java from PATH).
set(LAYER_TARGET_RUNNER ${CMAKE_BINARY_DIR}/run-target)
set(LAYER_TEST_ENVIRONMENT "")
function(layer_write_script path)
  list(JOIN ARGN " " words)
  file(WRITE ${path} "#!/bin/sh\nexec ${words} \"$@\"\n")
  file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
if(CMAKE_CROSSCOMPILING)
  set(quoted)
  foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
    list(APPEND quoted "'${word}'")
  endforeach()
  layer_write_script(${LAYER_TARGET_RUNNER} ${quoted})
  # The JDK starts processes through its own helper program by default, which
  # as a target program the host cannot start; forking execs the program
  # itself (the tests run host tools such as ffmpeg).
  # LAYER_TARGET_JAVA may name another copy of the target's java (a test's bundle).
  layer_write_script(${CMAKE_BINARY_DIR}/java-for-tests ${quoted}
                     "\"\${LAYER_TARGET_JAVA:-${LAYER_TARGET_JAVA_HOME}/bin/java}\""
                     -Djdk.lang.Process.launchMechanism=FORK)
  list(APPEND LAYER_TEST_ENVIRONMENT "LAYER_TARGET_RUNNER=${LAYER_TARGET_RUNNER}"
       "LAYER_JAVA=${CMAKE_BINARY_DIR}/java-for-tests" "LAYER_TARGET_SYSROOT=${CMAKE_SYSROOT}"
       # seccomp filters do not bind emulated threads, so the libraries keep
       # SIGPIPE only by putting it back after GIO's change, a gap the JVM's
       # handler check catches often under the emulator's slow first runs.
       "LAYER_JNI_TOLERATED_SIGNALS=SIGPIPE")
else()
  layer_write_script(${LAYER_TARGET_RUNNER})
endif()

# Whether the tests that run the libraries inside a process not built here (a
# Java VM, Python) are registered: not in a ThreadSanitizer build, whose
# runtime must be in the process from its first instruction (it cannot be
# loaded into a running one) and would see nothing of the host's own
# synchronisation.
if(LAYER_TESTS AND NOT LAYER_TSAN)
  set(LAYER_HOSTED_TESTS ON)
else()
  set(LAYER_HOSTED_TESTS OFF)
endif()

# Tests own their world: every test runs with a home, caches, configuration
# and runtime folder of the build tree's own (test-home/), and with GStreamer's
# registry there, never the user's, so the first run after a fresh build is a
# cold run. The folders are made by every build (target layer_test_home).
set(LAYER_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(LAYER_TEST_HOME_ENVIRONMENT
    "HOME=${LAYER_TEST_HOME}/home" "XDG_CACHE_HOME=${LAYER_TEST_HOME}/cache"
    "XDG_CONFIG_HOME=${LAYER_TEST_HOME}/config" "XDG_RUNTIME_DIR=${LAYER_TEST_HOME}/runtime"
    "GST_REGISTRY=${LAYER_TEST_HOME}/cache/gstreamer-registry.bin")
if(LAYER_TESTS)
  add_custom_target(layer_test_home ALL
    COMMAND mkdir -p ${LAYER_TEST_HOME}/home ${LAYER_TEST_HOME}/cache ${LAYER_TEST_HOME}/config ${LAYER_TEST_HOME}/runtime
    COMMAND chmod 700 ${LAYER_TEST_HOME}/runtime
    VERBATIM)
endif()

# Every add_test of the project gets that environment ahead of its own
# ENVIRONMENT (so a test that names one of these variables keeps its value),
# set once the folder that declared it is done with its properties.
function(add_test)
  _add_test(${ARGV})
  if(ARGV0 STREQUAL "NAME")
    # The name is bound now; a deferred call's arguments are read when it runs.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL layer_give_test_its_home [==[${ARGV1}]==])")
  endif()
endfunction()
function(layer_give_test_its_home name)
  set(environment ${LAYER_TEST_HOME_ENVIRONMENT})
  get_test_property(${name} ENVIRONMENT own)
  if(own)
    list(APPEND environment ${own})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# AddressSanitizer's options for a process that hosts a Java VM (the JVM's own
# launcher, ours, or an embedding test): the VM handles SIGSEGV itself and
# keeps memory until exit.
set(LAYER_JVM_ASAN_OPTIONS "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0")

# A static module of the platform layer, or any internal static library.
#   layer_add_module(NAME SOURCES ... [LIBS ...] [PKG ...])
# PKG names pkg-config modules; their include paths and libraries become part
# of the module's public interface.
function(layer_add_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PKG" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_PKG)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${name}_deps REQUIRED IMPORTED_TARGET ${A_PKG})
    target_link_libraries(${name} PUBLIC PkgConfig::${name}_deps)
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# A JNI library. Exports are the JNI entry points and whatever the library marks
# with LAYER_EXPORT; the expected set is the union of every exports.txt below
# the library's folder, and a test compares it with what the library exports.
#   layer_add_jni_library(NAME SOURCES ... [LIBS ...])
function(layer_add_jni_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE layer_jni layer_jni_headers ${A_LIBS})
  # No symbol of a library linked in statically may leave this one; undefined
  # symbols are a link error, not a surprise at System.loadLibrary time.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined -Wl,-z,defs
                      -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/jni_library.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/jni_library.map)
  add_dependencies(${name} layer_java)
  if(LAYER_TESTS)
    file(GLOB_RECURSE export_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)
    add_test(NAME exports.${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/exports/check-exports $<TARGET_FILE:${name}> ${export_lists})
  endif()
endfunction()

# The environment of the tests that gtest_discover_tests found in TARGET: the
# test home and the given variables. (Its PROPERTIES would flatten a list into
# separate properties.) A script that ctest reads after the list of discovered
# tests (<TARGET>_TESTS) sets it.
#   layer_set_discovered_tests_environment(TARGET [K=V ...])
function(layer_set_discovered_tests_environment target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${script}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${LAYER_TEST_HOME_ENVIRONMENT};${ARGN}]==])\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A GoogleTest executable beside the code it tests.
#   layer_add_unit_test(NAME SOURCES ... [LIBS ...])
function(layer_add_unit_test name)
  if(NOT LAYER_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unit)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  layer_set_discovered_tests_environment(${name} "LAYER_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# A JUnit test class that needs something around its JVM (a private bus, a
# stand-in program on the PATH, environment variables). Classes not declared
# this way run with the plain runner.
#   layer_add_java_test(CLASS com.x.FooTest [VARIANT name] [WRAPPER cmd ...]
#                       [ENVIRONMENT K=V ...] [TIMEOUT s])
# WRAPPER is run with the runner's command line appended. A VARIANT is the
# class once more in other surroundings, as the test java.<class>.<variant>.
# Registered only with LAYER_HOSTED_TESTS.
function(layer_add_java_test)
  if(NOT LAYER_HOSTED_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "CLASS;VARIANT;TIMEOUT" "WRAPPER;ENVIRONMENT" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY LAYER_SPECIAL_JAVA_TESTS ${A_CLASS})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(test_name java.${A_CLASS})
  if(A_VARIANT)
    string(APPEND test_name .${A_VARIANT})
  endif()
  add_test(NAME ${test_name}
           COMMAND ${A_WRAPPER} ${CMAKE_SOURCE_DIR}/java/run-junit ${LAYER_OUT} ${A_CLASS})
  set_tests_properties(${test_name} PROPERTIES TIMEOUT ${A_TIMEOUT}
                       ENVIRONMENT "LAYER_SOURCE_DIR=${CMAKE_SOURCE_DIR};LAYER_SANITIZE=${LAYER_SANITIZE};ASAN_OPTIONS=${LAYER_JVM_ASAN_OPTIONS};${LAYER_TEST_ENVIRONMENT};${A_ENVIRONMENT}")
endfunction()

# JNI code of one deliverable, compiled once as objects that a
# layer_add_jni_library links in whole (a static archive would drop the entry
# points, which nothing inside the library references).
#   layer_add_jni_objects(NAME SOURCES ... [LIBS ...])
function(layer_add_jni_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC layer_jni layer_jni_headers ${A_LIBS})
endfunction()

# A JNI library assembled from the folders below the current one: each folder
# with a CMakeLists.txt declares the object library <library>_<folder> with
# layer_add_jni_objects, and all of them are linked into the one library.
#   layer_add_jni_library_from_parts(NAME)
function(layer_add_jni_library_from_parts name)
  layer_add_subdirectories(folders)
  set(parts)
  foreach(part ${folders})
    list(APPEND parts ${name}_${part})
  endforeach()
  if(NOT parts)
    return()  # nothing built yet for this library
  endif()
  layer_add_jni_library(${name} SOURCES ${CMAKE_SOURCE_DIR}/common/library.cpp LIBS ${parts})
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt, in name
# order: a module, a deliverable or a test area grows by adding a folder.
# With an argument, that variable receives the folders' names.
#   layer_add_subdirectories([NAMES_VARIABLE])
function(layer_add_subdirectories)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  set(names)
  foreach(d ${dirs})
    if(EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
      get_filename_component(name ${d} NAME)
      list(APPEND names ${name})
    endif()
  endforeach()
  if(ARGC GREATER 0)
    set(${ARGV0} ${names} PARENT_SCOPE)
  endif()
endfunction()

// Counts the heap allocations a stretch of the benchmark makes, split by who
// asked: code inside FFmpeg's libraries (libavcodec, libavformat, libavutil,
// libswresample) or anyone else (the layer, libstdc++, the benchmark).
//
// The benchmark executable defines malloc, calloc, realloc and the aligned
// allocators itself; the dynamic linker binds every library's calls to them,
// and each forwards to glibc's own entry points after counting. The caller is
// the return address, matched against the address ranges of FFmpeg's
// libraries taken when counting starts. Nothing of this is part of the layer:
// a library inside the JVM must never replace the process's allocator.
//
//   AllocationCounter::start();
//   decode();
//   const AllocationCounter::Counts counts = AllocationCounter::stop();
//
// Under AddressSanitizer the sanitizer owns malloc; `available()` is false
// and the counts stay zero.
#pragma once

#include <cstdint>

namespace bench {

class AllocationCounter {
 public:
  struct Counts {
    uint64_t byFfmpeg = 0;  // calls whose caller lies in one of FFmpeg's libraries
    uint64_t byOthers = 0;  // every other caller
  };

  static bool available();
  // Resets the counts and starts counting on every thread.
  static void start();
  // Stops counting and returns what was counted since start().
  static Counts stop();
};

}  // namespace bench

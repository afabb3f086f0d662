/*
 * Replaces the allocation functions so that each call passes through count() before glibc does the
 * work. count() looks up the caller's return address in the code ranges gathered by start() and
 * raises one of two atomic totals, which stop() reads. The ranges sit in a plain array that is
 * written only while counting is switched off. FFmpeg's libraries must already be loaded when
 * start() runs, since ranges are gathered nowhere else. Nothing count() calls may allocate, or it
 * would enter malloc again.
 */
#include "allocation_counter.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <link.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_SANITIZER_OWNS_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BENCH_SANITIZER_OWNS_MALLOC 1
#endif

namespace bench {
namespace {

// Half-open: begin belongs to the range, end does not.
struct Range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

std::atomic<bool> counting{false};
std::atomic<uint64_t> byFfmpeg{0};
std::atomic<uint64_t> byOthers{0};
// Fixed storage needs no heap. Once all 32 entries are taken, further segments are left out and
// their callers count as others.
std::array<Range, 32> ffmpegCode{};
size_t ffmpegRanges = 0;

// The leading slash ties the match to the start of a file name, and text after ".so", such as a
// version suffix, is accepted.
bool isFfmpegLibrary(const char* path) {
  static constexpr const char* kNames[] = {"/libavcodec.so", "/libavformat.so", "/libavutil.so", "/libswresample.so"};
  for (const char* name : kNames) {
    if (std::strstr(path, name) != nullptr) return true;
  }
  return false;
}

// Returning 0 keeps dl_iterate_phdr going to the next library; any other value would stop it.
int collectRanges(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name == nullptr || !isFfmpegLibrary(info->dlpi_name)) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && ffmpegRanges < ffmpegCode.size(); ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // A return address can only lie in mapped executable code, so data segments are skipped.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    // Segment addresses are relative to the load address: 0x7f0000000000 plus 0x1000 gives
    // 0x7f0000001000.
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    ffmpegCode[ffmpegRanges++] = {begin, begin + segment.p_memsz};
  }
  return 0;
}

// Unused when the sanitizer owns malloc.
[[maybe_unused]] void count(const void* caller) {
  // Acquire: a thread that sees counting on also sees the ranges start() took.
  if (!counting.load(std::memory_order_acquire)) return;
  const auto address = reinterpret_cast<uintptr_t>(caller);
  for (size_t i = 0; i < ffmpegRanges; ++i) {
    if (address >= ffmpegCode[i].begin && address < ffmpegCode[i].end) {
      byFfmpeg.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  // Relaxed is enough because the totals order no other data.
  byOthers.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef BENCH_SANITIZER_OWNS_MALLOC
bool AllocationCounter::available() { return false; }
#else
bool AllocationCounter::available() { return true; }
#endif

// Counting goes off first, so the ranges and totals are rebuilt before the final store publishes
// them to count().
void AllocationCounter::start() {
  counting.store(false);
  ffmpegRanges = 0;
  dl_iterate_phdr(collectRanges, nullptr);
  byFfmpeg.store(0);
  byOthers.store(0);
  counting.store(true);
}

AllocationCounter::Counts AllocationCounter::stop() {
  counting.store(false);
  return {byFfmpeg.load(), byOthers.load()};
}

}  // namespace bench

#ifndef BENCH_SANITIZER_OWNS_MALLOC
// glibc's own entry points, which the definitions below forward to; the
// aligned ones all take glibc's memalign path, as posix_memalign does.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

// The project builds with hidden visibility; these must be seen by every library.
#define BENCH_INTERPOSED __attribute__((visibility("default")))

// The return address must be read here, in the wrapper itself; inside count() it would point back
// at this function. free needs no replacement, as the memory comes from glibc's own heap.
BENCH_INTERPOSED void* malloc(size_t size) {
  bench::count(__builtin_return_address(0));
  return __libc_malloc(size);
}

BENCH_INTERPOSED void* calloc(size_t count, size_t size) {
  bench::count(__builtin_return_address(0));
  return __libc_calloc(count, size);
}

// Each call counts as one allocation, even when the block only changes size in place.
BENCH_INTERPOSED void* realloc(void* pointer, size_t size) {
  bench::count(__builtin_return_address(0));
  return __libc_realloc(pointer, size);
}

BENCH_INTERPOSED void* memalign(size_t alignment, size_t size) {
  bench::count(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

BENCH_INTERPOSED void* aligned_alloc(size_t alignment, size_t size) {
  bench::count(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

BENCH_INTERPOSED int posix_memalign(void** result, size_t alignment, size_t size) {
  bench::count(__builtin_return_address(0));
  // An alignment of 24 is a multiple of 8 but is refused, since 24 & 23 is 16 and not zero.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  // Errors are reported through the return value, so a successful call leaves errno as the caller
  // had it.
  const int saved = errno;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  errno = saved;
  *result = pointer;
  return 0;
}
}
#endif

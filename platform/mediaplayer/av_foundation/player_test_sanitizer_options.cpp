// Sanitizer settings that the player's unit tests carry themselves, so that a
// plain run of the binary is as strict as ctest's.
//
// AddressSanitizer: GLib allocates a block in its library constructor that it
// never frees, and its slice allocator gives a thread a magazine cache on its
// first slice free (a GStreamer event freed on a caller's thread) that is not
// always given back when the thread ends; full stacks let the leak
// suppressions name exactly those two.
// ThreadSanitizer: see tsan_suppressions.txt beside this file.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=8";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n"
         "leak:g_slice_free1\n";
}
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=4:suppressions=" LAYER_PLAYER_TSAN_SUPPRESSIONS;
}

#include "platform/glib/signals/glib_signals.h"

#include <gio/gio.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

namespace layer::desktop {
namespace {

// The architecture the filter admits; another one's system call numbers differ.
#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this target"
#endif

// A seccomp filter for the calling thread only: rt_sigaction on SIGPIPE with
// a new action fails with EPERM; queries and everything else pass. Filters
// cannot be removed, so it is installed on a thread that ends right after.
// ThreadSanitizer keeps the process's actions in a table of its own, which its
// sigaction updates before making the system call: a change that seccomp
// refuses takes effect there all the same.
#if defined(__SANITIZE_THREAD__)
constexpr bool kActionsGoThroughThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kActionsGoThroughThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kActionsGoThroughThreadSanitizer = false;
#endif

bool refuseSigpipeChangesOnThisThread() {
  if (kActionsGoThroughThreadSanitizer) return false;
  constexpr unsigned kAllow = 11;
  constexpr unsigned kDeny = 10;
  struct sock_filter program[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 0, kAllow - 2),
      /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigaction, 0, kAllow - 4),
      /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGPIPE, 0, kAllow - 6),
      // The new action's pointer, low then high half: null is a query.
      /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, kDeny - 8),
      /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1]) + 4),
      /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, kAllow - 10, kDeny - 10),
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Needed to install a filter without privileges; it binds this thread only.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) return false;
  // Trusted only once it binds: setting the action it has must now fail. (A
  // user-mode emulator, for one, filters its own system calls, not ours.)
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  return sigaction(SIGPIPE, &now, nullptr) != 0 && errno == EPERM;
}

void initialiseSocketClass() {
  if (refuseSigpipeChangesOnThisThread()) {
    // GLib's signal(SIGPIPE, SIG_IGN) fails here; the handler never changes.
    g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
    return;
  }
  // Without seccomp: put the handler back at once. The JVM's -Xcheck:jni
  // watcher samples the handler now and then and may see the short gap.
  struct sigaction saved {};
  sigaction(SIGPIPE, nullptr, &saved);
  g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
  sigaction(SIGPIPE, &saved, nullptr);
}

bool sameAction(const struct sigaction& a, const struct sigaction& b) {
  return a.sa_sigaction == b.sa_sigaction && a.sa_flags == b.sa_flags &&
         std::memcmp(&a.sa_mask, &b.sa_mask, sizeof a.sa_mask) == 0;
}

}  // namespace

void runPuttingBackSignalActions(const std::function<void()>& work) {
  // Signals whose action cannot be read (the C library's reserved real-time
  // ones) are left alone.
  std::array<struct sigaction, NSIG> before{};
  std::array<bool, NSIG> known{};
  for (int sig = 1; sig < NSIG; ++sig) known[sig] = sigaction(sig, nullptr, &before[sig]) == 0;
  work();
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (known[sig] && sigaction(sig, nullptr, &now) == 0 && !sameAction(now, before[sig])) {
      sigaction(sig, &before[sig], nullptr);
    }
  }
}

bool sigpipeChangesCanBeRefused() {
  static const bool refused = [] {
    bool ok = false;
    std::thread([&ok] { ok = refuseSigpipeChangesOnThisThread(); }).join();
    return ok;
  }();
  return refused;
}

void initialiseGioKeepingSignalHandlers() {
  static std::once_flag once;
  // A thread of its own, which ends when the class is initialised, so that
  // the filter binds nobody else.
  std::call_once(once, [] { std::thread(initialiseSocketClass).join(); });
}

}  // namespace layer::desktop

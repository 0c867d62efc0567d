#include "lists/guarded_memory.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace plk {
namespace {

// Volatile: the compiler sees no reader of the pointer between setting it and
// clearing it again (the signal handler is invisible to it), and would drop
// the store that arms the guard.
thread_local sigjmp_buf* volatile t_guard = nullptr;
struct sigaction g_previous_action;

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (t_guard != nullptr) siglongjmp(*t_guard, 1);
  // Not inside a guarded read: behave as the handler installed before ours.
  if (g_previous_action.sa_flags & SA_SIGINFO) {
    if (g_previous_action.sa_sigaction != nullptr) {
      g_previous_action.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_previous_action.sa_handler != SIG_DFL && g_previous_action.sa_handler != SIG_IGN) {
    g_previous_action.sa_handler(signal);
    return;
  }
  std::signal(SIGBUS, SIG_DFL);
  std::raise(SIGBUS);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: the signal stays deliverable after the jump out of the handler.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &g_previous_action);
  });
}

// Arms the guard around a read. The fences keep the compiler from moving the
// read out of the armed stretch or from dropping the store that arms it as
// dead (memcpy and memchr are known not to look at t_guard).
void Arm(sigjmp_buf* jump) {
  t_guard = jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
void Disarm() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = nullptr;
}

class Guard {
 public:
  Guard() { InstallHandler(); }
  ~Guard() { t_guard = nullptr; }
};

}  // namespace

bool GuardedCopy(void* destination, const void* source, std::size_t size) {
  Guard guard;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_guard = nullptr;
    return false;
  }
  Arm(&jump);
  std::memcpy(destination, source, size);
  Disarm();
  return true;
}

bool GuardedFindLineEnd(const char* begin, const char* end, bool utf16, std::size_t* found,
                        char line_break) {
  Guard guard;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_guard = nullptr;
    return false;
  }
  Arm(&jump);
  const std::size_t size = static_cast<std::size_t>(end - begin);
  std::size_t at = size;
  if (utf16) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      if (begin[i] == line_break && begin[i + 1] == '\0') {
        at = i;
        break;
      }
    }
  } else if (const void* hit = std::memchr(begin, line_break, size)) {
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
  }
  Disarm();
  *found = at;
  return true;
}

bool GuardedRun(void (*body)(void*), void* context) {
  Guard guard;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_guard = nullptr;
    return false;
  }
  Arm(&jump);
  body(context);
  Disarm();
  return true;
}

}  // namespace plk

/*
 * Turns a fatal signal or an uncaught exception into a text report before the process dies.
 * InstallCrashReporter copies the report folder and program name into fixed global buffers and, on
 * its first call, registers OnSignal and OnTerminate. Both then take the same path: ClaimReport
 * lets one thread through, WriteReport creates and fills the file, and DieWith ends the process by
 * the signal's default action. Writer and Builder format text without heap memory, because a crash
 * may strike inside the allocator while its lock is held.
 */
#include "desktop/crash_reporter.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "app/make_folders.h"

namespace plk {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kPathCapacity = 4096;
// Counts the terminator: InstallCrashReporter cuts a longer name to 255 bytes.
constexpr std::size_t kNameCapacity = 256;
constexpr int kMaxFrames = 64;
// Large enough for the handler, backtrace() and the report writer.
constexpr std::size_t kAltStackSize = 128 * 1024;

// Prepared at installation, read by the handlers. The report folder ends in
// '/', or is empty when reports cannot be written.
char g_folder[kPathCapacity];
char g_app_name[kNameCapacity];
// The SIGBUS action that InstallHandlers replaced, which OnSignal calls first. The previous
// actions of the other signals are not kept.
struct sigaction g_previous_bus;
// Kernel id of the thread that owns the report, 0 while there is none. It is not set back after a
// claim, so a process writes at most one report.
std::atomic<long> g_reporting_thread{0};
alignas(16) char g_alt_stack[kAltStackSize];

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// ---- Async-signal-safe output ----

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  Writer& Text(const char* text) {
    Write(text, std::strlen(text));
    return *this;
  }
  // Collects the digits from the lowest up, pads with zeros and then reverses them: 7 with
  // min_digits 2 is stored as "7", "0" and written as "07". The do loop gives the value 0 its one
  // digit. 24 places are enough for any 64-bit value in the bases used here, 10 and 16.
  Writer& Number(std::uint64_t value, int base = 10, int min_digits = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 24);
    while (n < min_digits && n < 24) digits[n++] = '0';
    char out[24];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    Write(out, static_cast<std::size_t>(n));
    return *this;
  }

 private:
  void Write(const char* data, std::size_t size) {
    // write() may take only part of the data or be interrupted, so the loop goes on from where it
    // stopped. Any other failure drops the rest, as a dying process has nowhere to report it.
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  int fd_;
};

// Appends to a fixed buffer, always leaving it terminated.
class Builder {
 public:
  Builder(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = '\0';
  }
  Builder& Text(const char* text) {
    while (*text != '\0' && size_ + 1 < capacity_) buffer_[size_++] = *text++;
    buffer_[size_] = '\0';
    return *this;
  }
  Builder& Number(std::uint64_t value, int min_digits = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 24);
    while (n < min_digits && n < 24) digits[n++] = '0';
    while (n > 0 && size_ + 1 < capacity_) buffer_[size_++] = digits[--n];
    buffer_[size_] = '\0';
    return *this;
  }
  // Also true when the text fills the buffer exactly, since a full buffer cannot be told from a
  // cut one.
  bool truncated() const { return size_ + 1 >= capacity_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// UTC calendar time from seconds since 1970 (days-to-civil by arithmetic;
// gmtime is not async-signal-safe).
CivilTime ToCivil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 need a correction: -1 second gives day 0 and
  // rest -1, which becomes day -1 and 86399, or 23:59:59 of the day before.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts days from 1 March of year 0, so that a leap day falls at the end of a counted year.
  // Second 0 gives day 719468, which is era 4 (of 400 years each) and day 135080 within it, then
  // year 369 of the era and day 306 of that year.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 306 gives mp 10, hence month 1 and day 1; January and
  // February belong to the next calendar year, so 369 + 1600 + 1 is 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<unsigned>(rest / 3600);
  t.minute = static_cast<unsigned>(rest % 3600 / 60);
  t.second = static_cast<unsigned>(rest % 60);
  return t;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (abort)";
    default:
      return "unexpected signal";
  }
}

// Opens a new report file; -1 when none can be created.
int OpenReport(const CivilTime& t, char* path, std::size_t capacity) {
  if (g_folder[0] == '\0') return -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The name is built anew in the caller's buffer on each attempt, so on success `path` holds
    // the name of the file that was opened. Retries add "-1" to "-15" before the extension.
    Builder name(path, capacity);
    name.Text(g_folder).Text(g_app_name).Text("_");
    name.Number(static_cast<std::uint64_t>(t.year), 4).Number(t.month, 2).Number(t.day, 2);
    name.Text("-").Number(t.hour, 2).Number(t.minute, 2).Number(t.second, 2);
    name.Text("_").Number(static_cast<std::uint64_t>(::getpid()));
    if (attempt > 0) name.Text("-").Number(static_cast<std::uint64_t>(attempt));
    name.Text(".txt");
    // A cut path would name some other file, so no report is opened.
    if (name.truncated()) return -1;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another attempt; other errors would come back with the
    // next name too.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes one report. `signal` 0 means std::terminate with `reason`.
void WriteReport(int signal, const siginfo_t* info, const char* reason) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const CivilTime t = ToCivil(now.tv_sec);
  char path[kPathCapacity];
  const int fd = OpenReport(t, path, sizeof path);

  // The line on standard error comes first and does not depend on the file, so the user learns of
  // the crash even when no report can be created.
  Writer err(STDERR_FILENO);
  err.Text(g_app_name).Text(": the program ended because of ");
  err.Text(signal != 0 ? SignalName(signal) : "an uncaught exception");
  if (fd >= 0) err.Text("; report: ").Text(path);
  err.Text("\n");
  if (fd < 0) return;

  Writer out(fd);
  out.Text("Postlark crash report\n");
  out.Text("Program: ").Text(g_app_name).Text("\n");
  out.Text("Time: ")
      .Number(static_cast<std::uint64_t>(t.year), 10, 4)
      .Text("-")
      .Number(t.month, 10, 2);
  out.Text("-").Number(t.day, 10, 2).Text(" ").Number(t.hour, 10, 2).Text(":");
  out.Number(t.minute, 10, 2).Text(":").Number(t.second, 10, 2).Text(" UTC\n");
  out.Text("Process: ").Number(static_cast<std::uint64_t>(::getpid()));
  out.Text(", thread ").Number(static_cast<std::uint64_t>(ThreadId())).Text("\n");
  if (signal != 0) {
    out.Text("Signal: ").Number(static_cast<std::uint64_t>(signal)).Text(" ");
    out.Text(SignalName(signal)).Text("\n");
    if (info != nullptr) {
      // The cast keeps negative codes printable as unsigned numbers: -6 appears as 4294967290.
      out.Text("Code: ").Number(static_cast<std::uint64_t>(static_cast<unsigned>(info->si_code)));
      out.Text(", address 0x").Number(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
      out.Text("\n");
    }
  } else {
    out.Text("Reason: std::terminate: ").Text(reason).Text("\n");
  }
  // The backtrace comes last because it is the step most likely to fault again; the lines above
  // are already written by then.
  out.Text("Backtrace:\n");
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

// True when this thread may write the report. A fault inside the reporter
// on the same thread gives false; another thread's crash while one report is
// being written waits for that report to end the process.
bool ClaimReport() {
  const long self = ThreadId();
  long expected = 0;
  // On failure the exchange stores the present owner in `expected`, which the next line compares
  // with this thread.
  if (g_reporting_thread.compare_exchange_strong(expected, self)) return true;
  if (expected == self) return false;
  // Returning would let this thread end the process through DieWith while the owner is still
  // writing.
  for (;;) {
    struct timespec pause_time {
      1, 0
    };
    ::nanosleep(&pause_time, nullptr);
  }
}

// Ends the process with `signal`'s default action.
[[noreturn]] void DieWith(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  // A blocked signal would stay pending after raise() and not end the process, so it is unblocked
  // first. _exit() is the fallback should raise() return after all.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  // A SIGBUS handler installed before the reporter gets its SIGBUS first; it
  // may jump out of here (a guarded read) or end the process itself.
  if (signal == SIGBUS && (g_previous_bus.sa_flags & SA_SIGINFO) != 0 &&
      g_previous_bus.sa_sigaction != nullptr) {
    g_previous_bus.sa_sigaction(signal, info, context);
  } else if (signal == SIGBUS && (g_previous_bus.sa_flags & SA_SIGINFO) == 0 &&
             g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
    g_previous_bus.sa_handler(signal);
  }
  // When the claim fails, this thread has faulted inside the reporter; it skips the report and
  // goes straight to its end.
  if (ClaimReport()) WriteReport(signal, info, nullptr);
  DieWith(signal);
}

void OnTerminate() {
  // Stays as it is when std::terminate was called with no exception in flight. Otherwise Builder
  // overwrites it, keeping at most 511 bytes of the message.
  char reason[512] = "no active exception";
  if (std::exception_ptr exception = std::current_exception()) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& e) {
      Builder(reason, sizeof reason).Text(e.what());
    } catch (...) {
      Builder(reason, sizeof reason).Text("an exception of unknown type");
    }
  }
  if (ClaimReport()) WriteReport(0, nullptr, reason);
  // DieWith restores the default action before raising SIGABRT, so OnSignal does not run for it.
  DieWith(SIGABRT);
}

void InstallHandlers() {
  // backtrace() loads libgcc on its first call; do that now, not in a handler.
  void* frame[1];
  ::backtrace(frame, 1);

  // The alternate stack is registered before the handlers that ask for it with SA_ONSTACK.
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&stack, nullptr);

  for (int signal : kSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a guarded read that jumps out of a chained SIGBUS handler
    // leaves the signal unblocked.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    ::sigaction(signal, &action, signal == SIGBUS ? &g_previous_bus : nullptr);
  }
  std::set_terminate(OnTerminate);
}

}  // namespace

// Drops the folder and the last extension: "/opt/plk.bin" gives "plk". A dot in first place is
// kept, so ".plk" does not become an empty name.
std::string CrashReportAppName(std::string_view program_file_name) {
  std::string name(program_file_name);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return fmt::format("{}{}_v{}_{}_{}", name, "64", PLK_VERSION_MAJOR, PLK_VERSION_MINOR,
                     PLK_VERSION_BUILD);
}

void InstallCrashReporter(const std::filesystem::path& report_folder, std::string_view app_name) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // Emptied first, so that a folder that cannot be made or is too long leaves reports switched off
  // instead of going to the previous folder.
  g_folder[0] = '\0';
  if (!report_folder.empty() && MakeFolders(report_folder)) {
    std::string folder = report_folder.native();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    // Leaves room in the path for the longest program name and 64 bytes for the time, process id,
    // attempt number and extension that OpenReport adds.
    if (folder.size() < kPathCapacity - kNameCapacity - 64) {
      std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    }
  }
  const std::size_t length = std::min(app_name.size(), kNameCapacity - 1);
  std::memcpy(g_app_name, app_name.data(), length);
  g_app_name[length] = '\0';

  static std::once_flag once;
  std::call_once(once, InstallHandlers);
}

}  // namespace plk

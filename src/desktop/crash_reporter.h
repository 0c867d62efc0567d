// The crash reporter: when the program dies of a fault (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) or of an uncaught exception (std::terminate), it
// writes a report - program name and version, time, the signal or the
// exception, and a backtrace - into the report folder, and the process then
// ends with the same signal (SIGABRT after std::terminate).
//
// Reports are named "<app name>_<YYYYMMDD-HHMMSS>_<pid>.txt" (UTC), the app
// name being CrashReportAppName(), for example plk64_v4_4_426. They are
// created exclusively with mode 0600.
//
// The signal handler does only async-signal-safe work where it can: every
// text and path is prepared at installation, the report is written with
// open/write, the time is formatted by arithmetic, and the backtrace comes
// from glibc's backtrace()/backtrace_symbols_fd() (warmed up at installation
// so that it does not load libgcc inside the handler). The handler runs on an
// alternate stack on the installing thread, so that a stack overflow there is
// reported too; other threads report on their own stack.
//
// Cooperation with other SIGBUS handlers: install the reporter first, before
// anything else handles signals. A handler installed later that chains to its
// predecessor (the guard for mapped list files, lists/guarded_memory.h, does)
// keeps working and hands every SIGBUS it does not want over to the reporter. When a SIGBUS
// handler is already installed, the reporter calls it first and reports only
// if it returns.
//
// Install once per process, on the main thread, before other threads start;
// the handlers and the terminate handler then cover every thread.
#ifndef PLK_DESKTOP_CRASH_REPORTER_H_
#define PLK_DESKTOP_CRASH_REPORTER_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace plk {

// "%s%s_v%d_%d_%d": the program file's name without extension, "64", and the
// program's version numbers (plk -> "plk64_v4_4_426").
std::string CrashReportAppName(std::string_view program_file_name);

// Creates `report_folder` with its missing parents (mode 0700; failures are
// ignored: the reporter then writes nothing) and installs the handlers.
// Calling it again only changes the folder and the name.
void InstallCrashReporter(const std::filesystem::path& report_folder, std::string_view app_name);

}  // namespace plk

#endif  // PLK_DESKTOP_CRASH_REPORTER_H_

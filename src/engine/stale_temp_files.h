// RemoveStaleTempFiles: removes the program temporary files (temp_file_name.h)
// that a killed run left behind in one folder. A killed process cannot clean
// up after itself, so every run does it for the runs before it.
//
// A file is removed only when all of these hold: its name is a program
// temporary file name, it is a regular file (a symbolic link or anything else
// is left alone and never followed), it belongs to this process's effective
// user (another user's file is never touched), nobody holds its lock (the
// process that makes a temporary file holds one for as long as it uses it,
// app/temp_file_lock.h, which tells a live job of another PID namespace from
// an ended one), and the process whose id the name holds does not run here
// either (a process of another user, or one this process may not signal,
// counts as running). Files of this process are kept. A kept result has a
// name of its own (MakeKeptResultName) and is never removed.
//
// Returns the paths removed; a folder that cannot be read gives none. Safe to
// call from any thread; touches nothing but the removed files.
#ifndef PLK_ENGINE_STALE_TEMP_FILES_H_
#define PLK_ENGINE_STALE_TEMP_FILES_H_

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace plk {

std::vector<std::filesystem::path> RemoveStaleTempFiles(const std::filesystem::path& folder);

// Whether a process with id `pid` exists (as far as this process can tell).
bool ProcessRuns(pid_t pid);

}  // namespace plk

#endif  // PLK_ENGINE_STALE_TEMP_FILES_H_

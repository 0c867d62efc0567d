// Names of the program's temporary files, which say whose they are, so that a
// later run can find the ones a killed process left behind
// (engine/stale_temp_files.h):
//
//   plk-tmp-<pid>-<8 hex digits>    in the temporary folder (results)
//   .plk-tmp-<pid>-<8 hex digits>   beside a user's file (a result copied
//                                   across file systems, a default domain
//                                   list being placed, a cache being written)
//
// <pid> is the decimal id of the process that made the file; the hex digits
// are random (MakeUniqueName), so a name is never predictable. Callers still
// create the file exclusively and retry on a collision, and hold the file's
// lock (temp_file_lock.h) for as long as they use it.
//
// Thread-safe.
#ifndef PLK_APP_TEMP_FILE_NAME_H_
#define PLK_APP_TEMP_FILE_NAME_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace plk {

// MakeUniqueName(prefix) gives prefix + eight lower-case hexadecimal digits
// from a properly seeded random generator; callers create the file with
// O_EXCL and retry on a collision, so the name is never predictable.
std::u16string MakeUniqueName(std::u16string_view prefix = {});

enum class TempFileVisibility { kVisible, kHidden };

// A fresh temporary file name (no folder) for this process.
std::u16string MakeTempFileName(TempFileVisibility visibility = TempFileVisibility::kVisible);

// A fresh name (no folder) for a result the program keeps for the user when
// it could not, or must not, take its destination's place:
// postlark-result-<YYYYMMDD>-<HHMMSS>-<8 hex digits>.txt (local time). It is
// not a temporary file name, so no clean-up ever removes such a file.
std::u16string MakeKeptResultName();

// The process id in a program temporary file's name (with or without the
// leading dot); nullopt for every other name.
std::optional<pid_t> TempFileOwnerPid(std::string_view name);

}  // namespace plk

#endif  // PLK_APP_TEMP_FILE_NAME_H_

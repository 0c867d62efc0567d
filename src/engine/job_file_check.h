// CheckJobFiles: whether a job can write where it will write, asked before
// any work, so that a run is never refused only at its end.
//
// The places a job writes: the file its result replaces (Destination when
// AnotherDest is set, else the source itself) and the folder that receives
// that file; the split action's output folder instead (a missing one is
// left to the job, which fails at its first output file). Each must be
// writable by this user: a file with no write permission bit or that
// access(2) refuses, a folder that access(2) refuses (or that is missing, or
// not a folder), and any link on the way that another user planted in a
// shared folder (app/write_path.h) fail the check.
//
// Returns "" when everything can be written; otherwise one message for the
// user, naming the file, folder or link and saying why (the system's reason).
// A job whose action is unknown, whose source does not exist (the job then
// ends at once with its own message) or whose paths are empty is left to the
// job itself. Qt-free; thread-safe as far as `fs` is.
#ifndef PLK_ENGINE_JOB_FILE_CHECK_H_
#define PLK_ENGINE_JOB_FILE_CHECK_H_

#include <string>

#include "app/file_system.h"
#include "engine/job_request.h"

namespace plk {

std::u16string CheckJobFiles(const JobRequest& job, FileSystem& fs);

}  // namespace plk

#endif  // PLK_ENGINE_JOB_FILE_CHECK_H_

// StreamedLists: the job's lists that cannot be read where they are - a pipe
// (standard input, a FIFO), a character device, a socket, or any path in /dev
// or /proc (standard input and the process's descriptors, whatever they lead
// to). Each is copied to a new temporary file in the temporary folder before
// the action runs, because the actions map their lists and read them more
// than once; the job then reads the copy, writes no cache for it, and the
// copy is removed when this object goes.
//
// Opening a FIFO waits for a writer and reading a pipe waits for data; both
// waits end as soon as the job's stop flag is set (Ctrl-C, SIGTERM, the Stop
// button), so a list that never comes never holds the job.
//
// Ownership: borrows the job and the file system, which must outlive it; owns
// the copies. Thread-safety: the job's worker thread only. Failures are
// logged through the job and returned as false.
#ifndef PLK_ENGINE_STREAMED_LISTS_H_
#define PLK_ENGINE_STREAMED_LISTS_H_

#include <string>
#include <vector>

#include "app/file_system.h"
#include "engine/job_request.h"

namespace plk {

class Job;
class ListLoader;

class StreamedLists {
 public:
  StreamedLists(Job& job, FileSystem& fs) : job_(job), fs_(fs) {}
  ~StreamedLists();
  StreamedLists(const StreamedLists&) = delete;
  StreamedLists& operator=(const StreamedLists&) = delete;

  // Whether the list at `path` is read through a temporary copy (see above).
  // A missing file, a directory and a regular file outside /dev and /proc
  // are not: the action reads them, and reports them, as always.
  static bool IsStreamed(FileSystem& fs, const std::u16string& path);

  // Copies every streamed list of `job_request` (the source, and the second,
  // exclude or donor list of the action) and puts the copy's path in its
  // place; `loader` keeps no cache for the copies. False, with the message
  // logged, when a copy cannot be made or read to its end, when the job is
  // stopped meanwhile, or when a streamed source would be replaced by the
  // result (`result_replaces_source`: the action writes one result and the
  // job has no other destination). A copy left to the loader is empty until
  // the loader loads it; its read faults are then the loader's to report.
  bool CopyJobLists(JobRequest& job_request, ListLoader& loader, bool result_replaces_source);

 private:
  // Makes the copy of `path`; fills it now, or hands it to `loader` to fill
  // while it parses it (`parse_while_copying`).
  bool Copy(const std::u16string& path, std::u16string& copy, ListLoader& loader,
            bool parse_while_copying);

  Job& job_;
  FileSystem& fs_;
  std::vector<std::u16string> copies_;
};

}  // namespace plk

#endif  // PLK_ENGINE_STREAMED_LISTS_H_

// ResultFiles: the files of one job's passes - the source opened for a pass,
// the temporary result file, its commit over the destination - and the
// clean-up of temporary files that killed runs left behind.
//
// A result is written to a new temporary file (exclusively created, mode
// 0600, locked for the life of the job so that no clean-up of another run
// takes it) and only moved over the destination (the job's Destination when
// AnotherDest is set, else its Source) when it is complete; a failed or
// stopped pass leaves the destination untouched. A result the job cannot or
// must not move (the move failed, a list it read changed meanwhile) is kept
// for the user under a name of its own in the temporary folder
// (MakeKeptResultName, app/temp_file_name.h), which the log gives and no
// clean-up removes.
//
// Ownership: borrows the job (for its reports and stop flag), the file system
// and the job description; all must outlive it. Thread-safety: the job's
// worker thread only. Failures are logged through the job and returned as
// false.
#ifndef PLK_ENGINE_RESULT_FILES_H_
#define PLK_ENGINE_RESULT_FILES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/file_system.h"
#include "app/temp_file_lock.h"
#include "engine/job_request.h"

namespace plk {

class CStdioFileEx;
class Job;

class ResultFiles {
 public:
  ResultFiles(Job& job, FileSystem& fs, const JobRequest& job_request)
      : job_(job), fs_(fs), job_request_(job_request) {}
  // Removes the temporary files still uncommitted (RemoveUncommitted).
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  // Opens the job's source list for a pass: status "Loading source file",
  // log "Processing the source file '%s'", failure messages for a missing or
  // empty file. `total` receives the file's length (the progress base). The
  // source counts as read (NoteListRead).
  bool OpenSource(CStdioFileEx& file, std::uint64_t& total);
  // A path in the temporary folder with a fresh random name.
  bool MakeTempPath(std::u16string& path);
  // Creates a new temporary result file (exclusively, mode 0600, never through
  // a symbolic link) and opens it for writing. Logs "Temporary file is
  // created" unless `tell` is false (the caller then logs it where its log
  // needs it).
  bool CreateTempFile(std::u16string& path, CStdioFileEx& file, bool tell = true);
  // Moves the closed temporary file over the target (Destination when
  // AnotherDest is set, else Source), or removes it. A stopped job, or one
  // that ran out of memory (Job::out_of_memory), never moves; a failed move keeps the result (under
  // a kept result's name) and logs where it is. Returns whether the result replaced the target.
  bool CommitResult(bool move, bool delete_temp, const std::u16string& temp_path);
  // Instead of the commit, for a complete result that must not replace its
  // target (a list it was made from changed meanwhile): keeps it under a kept
  // result's name and logs "The results are kept in the temporary file '%s'"
  // with that path; a stopped job (or one out of memory) removes it instead.
  // Returns false.
  bool KeepResult(const std::u16string& temp_path);
  // Removes every temporary result file this job made and neither committed
  // nor kept: what an action left when it ended without its commit (memory
  // ran out in the middle of it).
  void RemoveUncommitted();
  // Notes the status (device, inode, size, modification time) of a list the
  // job reads, the first time it is read, for ListsUnchanged.
  void NoteListRead(const std::u16string& path);
  // True when every list noted still has the status it had when first read.
  // Otherwise logs "The file '%s' was changed while it was being processed"
  // and returns false.
  bool ListsUnchanged();
  // Closes a result file the action wrote. When characters of it could not
  // be written in its code page and were written as "#", logs how many and
  // the line of the first. When any write to it failed (a full disk, an I/O
  // error) logs "Unable to write to file '%s'" and returns false: such a
  // result must never be committed.
  bool FinishOutputFile(CStdioFileEx& file);
  // After a pass over an input file: when reading it failed part-way, logs
  // "Unable to read file '%s'" and returns false, so that a partial read is
  // never taken for the whole file.
  bool CheckInputFile(const CStdioFileEx& file);
  // Removes the program's temporary files that ended runs of this user left
  // where this job makes its own (the temporary folder, the data folder, the
  // settings folder, beside the job's lists, the split's output folder), with
  // a detail line for each. Kept results are never among them.
  void RemoveStaleTempFiles();

 private:
  struct ListStamp {
    std::u16string path;
    FileStatus status;
  };

  void LogKeptResult(const std::u16string& temp_path);
  void ReleaseLock(const std::u16string& temp_path);

  Job& job_;
  FileSystem& fs_;
  const JobRequest& job_request_;
  // The lock of each temporary file this job made and has not committed yet.
  std::vector<std::pair<std::u16string, TempFileLock>> locks_;
  std::vector<ListStamp> read_lists_;
};

}  // namespace plk

#endif  // PLK_ENGINE_RESULT_FILES_H_

// ResultFiles: the files of one job's passes - the source opened for a pass,
// the temporary result file, its commit over the destination - and the
// clean-up of temporary files that killed runs left behind.
//
// A result is written to a new temporary file (exclusively created, mode
// 0600) and only moved over the destination (the job's Destination when
// AnotherDest is set, else its Source) when it is complete; a failed or
// stopped pass leaves the destination untouched.
//
// Ownership: borrows the job (for its reports and stop flag), the file system
// and the job description; all must outlive it. Thread-safety: the job's
// worker thread only. Failures are logged through the job and returned as
// false.
#ifndef PLK_ENGINE_RESULT_FILES_H_
#define PLK_ENGINE_RESULT_FILES_H_

#include <cstdint>
#include <string>

#include "app/file_system.h"
#include "engine/job_spec.h"

namespace plk {

class CStdioFileEx;
class Job;

class ResultFiles {
 public:
  ResultFiles(Job& job, FileSystem& fs, const JobSpec& job_spec)
      : job_(job), fs_(fs), job_spec_(job_spec) {}

  // Opens the job's source list for a pass: status "Loading source file",
  // log "Processing the source file '%s'", failure messages for a missing or
  // empty file. `total` receives the file's length (the progress base).
  bool OpenSource(CStdioFileEx& file, std::uint64_t& total);
  // A path in the temporary folder with a fresh random name.
  bool MakeTempPath(std::u16string& path);
  // Creates a new temporary result file (exclusively, mode 0600, never through
  // a symbolic link) and opens it for writing.
  bool CreateTempFile(std::u16string& path, CStdioFileEx& file);
  // Moves the closed temporary file over the target (Destination when
  // AnotherDest is set, else Source), or removes it. A stopped job never
  // moves; a failed move keeps the temporary file and logs where it is.
  // Returns whether the result replaced the target.
  bool CommitResult(bool move, bool delete_temp, const std::u16string& temp_path);
  // Closes a result file the action wrote. When any write to it failed (a
  // full disk, an I/O error) logs "Unable to write to file '%s'" and returns
  // false: such a result must never be committed.
  bool FinishOutputFile(CStdioFileEx& file);
  // After a pass over an input file: when reading it failed part-way, logs
  // "Unable to read file '%s'" and returns false, so that a partial read is
  // never taken for the whole file.
  bool CheckInputFile(const CStdioFileEx& file);
  // Removes the program's temporary files that ended runs of this user left
  // where this job makes its own (the temporary folder, the data folder,
  // beside the job's lists, the split's output folder), with a detail line for
  // each.
  void RemoveStaleTempFiles();

 private:
  Job& job_;
  FileSystem& fs_;
  const JobSpec& job_spec_;
};

}  // namespace plk

#endif  // PLK_ENGINE_RESULT_FILES_H_

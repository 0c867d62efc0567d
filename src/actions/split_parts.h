// SplitParts: the output files of one split run, each written as a program
// temporary file beside its final name and moved into place only when the
// whole split has completed, so that a stopped, failed or killed split leaves
// the output folder exactly as it was.
//
// A part whose file does not exist yet starts as an empty temporary file. A
// part whose file exists starts as a copy of that file (ended with a line end
// when its last line has none, so that the first appended line is not glued
// to it) and replaces the file at the end, which keeps its permission bits
// and, run as root, its owner (app/replace_file.h). Temporary files carry
// the program's hidden temporary names (app/temp_file_name.h), so the
// clean-up at the start of a later run removes those of a killed run. The
// parts' data is flushed to the disk before any of them moves, by one sync
// of their file system when it allows (else part by part), and their folder
// once after the moves.
//
// Ownership: owns the temporary files until CommitAll moves them; the
// destructor removes every one not moved. Borrows the file system, which must
// outlive it. Thread-safety: one object belongs to the job's worker thread.
// Failures are returned as values; the caller reports them.
#ifndef PLK_ACTIONS_SPLIT_PARTS_H_
#define PLK_ACTIONS_SPLIT_PARTS_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/file_system.h"
#include "app/temp_file_lock.h"

namespace plk {

class SplitParts {
 public:
  // What went wrong when a part could not be started.
  enum class Failure {
    kNone,
    kCannotCreate,  // the temporary file (or the file is a folder, write-protected)
    kCannotRead,    // the existing file could not be read to its end
    kCannotWrite,   // its copy could not be written
  };

  // A part whose file did not exist gets no permission bit outside
  // `new_part_mode_limit` (the list's privacy, app/write_path.h).
  explicit SplitParts(FileSystem& fs, mode_t new_part_mode_limit = 07777)
      : fs_(fs), new_part_mode_limit_(new_part_mode_limit) {}
  ~SplitParts();
  SplitParts(const SplitParts&) = delete;
  SplitParts& operator=(const SplitParts&) = delete;

  // The temporary file of `target` when its part was started in this run;
  // null otherwise.
  const std::u16string* TempFor(const std::u16string& target) const;
  // The final name of the part whose temporary file is `temp` (`temp` itself
  // when it is none of them).
  const std::u16string& TargetOf(const std::u16string& temp) const;

  // Starts the part of `target`: makes its temporary file, a copy of the
  // existing file followed by `line_end` when that file does not end with
  // one. `existed` tells whether a file was there. A path through another
  // user's link (app/write_path.h) is refused, with the link in
  // `refused_link`. On failure `error` holds the errno and nothing is left
  // behind.
  Failure Start(const std::u16string& target, std::string_view line_end, std::u16string& temp,
                bool& existed, int& error, std::filesystem::path& refused_link);

  // Moves every temporary file over its target, in the order the parts were
  // started; the files must be closed. False at the first move that fails,
  // with its target in `failed_target`: the parts moved before it are put
  // back as they were (a new file removed, an appended one given its old
  // bytes again, with its mode and owner), and the temporary files removed.
  bool CommitAll(std::u16string& failed_target);

  // Removes every temporary file not yet moved.
  void AbandonAll();

 private:
  struct Part {
    std::u16string target;
    std::u16string temp;
    bool existed = false;
    std::int64_t old_size = 0;  // of the file it appends to
    bool moved = false;
    TempFileLock lock;  // held on temp until it is moved or removed
  };

  Failure CopyExisting(const std::u16string& target, FileHandle& out, std::string_view line_end,
                       std::int64_t& copied, int& error);
  // Undoes the move of `part`: the target as it was before the run.
  void PutBack(const Part& part);

  FileSystem& fs_;
  mode_t new_part_mode_limit_;
  std::vector<Part> parts_;  // in the order they were started
  std::unordered_map<std::u16string, std::size_t> by_target_;
  std::unordered_map<std::u16string, std::size_t> by_temp_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SPLIT_PARTS_H_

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
// A split may reopen its parts hundreds of thousands of times, so the folder
// they go to is resolved (app/write_path.h) and opened once, and every part
// is created, reopened (Reopen) and, unless its name was a link, moved by
// its name in that folder, without walking the path again. A part's lock is
// taken on the descriptor it was created with, and an existing file is
// copied in the kernel where the file system allows (FileSystem::CopyData).
//
// Ownership: owns the temporary files until CommitAll moves them; the
// destructor removes every one not moved. Borrows the file system, which must
// outlive it. Thread-safety: one object belongs to the job's worker thread.
// Failures are returned as values; the caller reports them.
#ifndef PLK_ACTIONS_SPLIT_PARTS_H_
#define PLK_ACTIONS_SPLIT_PARTS_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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

  // The number of `target`'s part when it was started in this run; -1
  // otherwise. Looked up once for every reopen, which takes the number.
  std::ptrdiff_t Find(const std::u16string& target) const;
  // The temporary file of part `part` (a number Find gave).
  const std::u16string& TempOf(std::ptrdiff_t part) const { return parts_[part].temp; }
  // The final name of the part whose temporary file is `temp` (`temp` itself
  // when it is none of them).
  const std::u16string& TargetOf(const std::u16string& temp) const;

  // Starts the part of `target`: makes its temporary file, a copy of the
  // existing file followed by `line_end` when that file does not end with
  // one. `existed` tells whether a file was there. A path through another
  // user's link (app/write_path.h) is refused, with the link in
  // `refused_link`. On failure `error` holds the errno and nothing is left
  // behind. With `writer` the temporary file is not closed but handed over
  // there, open for writing at its end, for the part's first lines.
  Failure Start(const std::u16string& target, std::string_view line_end, std::u16string& temp,
                bool& existed, int& error, std::filesystem::path& refused_link,
                std::unique_ptr<FileHandle>* writer = nullptr);

  // Opens the temporary file of part `part` (a number Find gave) for
  // writing, by its name in the part's folder, which was resolved and opened
  // once for all its parts; null with `error` set when it cannot be opened
  // (ENOENT when the part was moved or abandoned, or its file is gone).
  std::unique_ptr<FileHandle> Reopen(std::ptrdiff_t part, int& error);

  // Moves every temporary file over its target, in the order the parts were
  // started; the files must be closed. False at the first move that fails,
  // with its target in `failed_target`: the parts moved before it are put
  // back as they were (a new file removed, an appended one given its old
  // bytes again, with its mode and owner), and the temporary files removed.
  bool CommitAll(std::u16string& failed_target);

  // Removes every temporary file not yet moved.
  void AbandonAll();

 private:
  // A folder the parts go to, resolved (app/write_path.h) and opened once.
  struct Folder {
    std::filesystem::path named;  // as the targets name it
    std::filesystem::path resolved;
    std::unique_ptr<FolderHandle> handle;
  };
  struct Part {
    std::u16string target;
    std::u16string temp;
    Folder* folder = nullptr;  // of the temporary file (and of the target)
    std::filesystem::path temp_name;
    // The target's name in its resolved folder; empty when the target was a
    // link, which the move resolves again.
    std::filesystem::path target_name;
    bool existed = false;
    std::int64_t old_size = 0;  // of the file it appends to
    bool moved = false;
    TempFileLock lock;  // held on temp until it is moved or removed
  };

  // The folder at `path` (as the targets name it), resolved and opened the
  // first time; null with `error` (and `refused_link`) when it cannot be.
  Folder* FolderOf(const std::filesystem::path& path, int& error,
                   std::filesystem::path& refused_link);
  // Copies the existing file `existing` (a name in `folder`, or with no
  // folder a path) to the end of `out`, then `line_end` when it lacks one.
  Failure CopyExisting(const Folder* folder, const std::filesystem::path& existing, FileHandle& out,
                       std::string_view line_end, std::int64_t& copied, int& error);
  // Undoes the move of `part`: the target as it was before the run.
  void PutBack(const Part& part);

  FileSystem& fs_;
  mode_t new_part_mode_limit_;
  std::map<std::filesystem::path, Folder> folders_;  // by the path the targets give
  std::vector<Part> parts_;                          // in the order they were started
  std::unordered_map<std::u16string, std::size_t> by_target_;
  std::unordered_map<std::u16string, std::size_t> by_temp_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SPLIT_PARTS_H_

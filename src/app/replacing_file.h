// The one write-then-replace path: a file's new contents are written to a
// program temporary file beside it and moved over it only when complete, so
// that the file holds either its old or its new bytes at every instant, never
// a part of them.
//
// ReplacingFile writes the new contents piece by piece (the parsed-list
// cache); WriteFileReplacing does it for bytes that are all in memory (the
// settings file, the mail-domain cache).
//
// - The temporary file has a hidden program temporary file name
//   (app/temp_file_name.h) in the target's folder, is created exclusively
//   (another name is tried on a collision), with mode 0600, never through a
//   symbolic link, and locked (app/temp_file_lock.h) until it is moved or
//   removed.
// - Commit syncs and closes it, then moves it over the target with
//   ReplaceFile (app/replace_file.h): an existing target keeps its permission
//   bits (and, as root, its owner) at every instant, a link to a file keeps
//   pointing at it, a write-protected target is refused; a new target gets
//   `ReplaceOptions::new_mode`.
// - Any failure removes the temporary file and leaves the target as it was.
//
// Errors are errno values: 0 means success. A ReplacingFile belongs to one
// thread; WriteFileReplacing is thread-safe as far as `fs` is. Callers keep
// their own locking against other writers of the same target.
#ifndef PLK_APP_REPLACING_FILE_H_
#define PLK_APP_REPLACING_FILE_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/file_system.h"
#include "app/replace_file.h"
#include "app/temp_file_lock.h"

namespace plk {

class ReplacingFile {
 public:
  explicit ReplacingFile(FileSystem& fs) : fs_(fs) {}
  ~ReplacingFile();  // abandons an uncommitted file
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file beside `target` (abandoning one made before).
  int Create(const std::filesystem::path& target);
  // Appends `size` bytes. The first failure sticks: it is returned by this
  // and every later call, and by Commit.
  int Write(const void* data, std::size_t size);
  // Syncs, closes and moves the temporary file over the target. On failure
  // the temporary file is removed and the target stays as it was.
  int Commit(const ReplaceOptions& options = {});
  // Closes and removes the temporary file; the target is not touched.
  void Abandon();

  // The temporary file while one is open; empty otherwise.
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  FileSystem& fs_;
  std::unique_ptr<FileHandle> file_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  TempFileLock lock_;  // held on temp_ while it exists
  int error_ = 0;
};

// Replaces the contents of `target` with `bytes` through a ReplacingFile.
int WriteFileReplacing(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes,
                       const ReplaceOptions& options = {});

}  // namespace plk

#endif  // PLK_APP_REPLACING_FILE_H_

// TempFileLock: the mark that a program temporary file (temp_file_name.h) is
// in use. The process that makes a temporary file holds an exclusive advisory
// lock (flock(2)) on it for as long as the file is its own; the clean-up of
// files that ended runs left behind (engine/stale_temp_files.h) removes only
// files whose lock it can take. A lock ends with the process that holds it
// (a killed run included) and, unlike a process id, means the same thing to
// every process that shares the folder, whatever its PID namespace.
//
// Ownership: the lock owns one open descriptor of the file; moving it moves
// the lock, destroying it releases the lock. Thread-safety: one object belongs
// to one thread; different objects may be used from any threads.
#ifndef PLK_APP_TEMP_FILE_LOCK_H_
#define PLK_APP_TEMP_FILE_LOCK_H_

#include <filesystem>

#include "app/file_system.h"

namespace plk {

class TempFileLock {
 public:
  TempFileLock() = default;
  ~TempFileLock() { Release(); }
  TempFileLock(TempFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TempFileLock& operator=(TempFileLock&& other) noexcept;
  TempFileLock(const TempFileLock&) = delete;
  TempFileLock& operator=(const TempFileLock&) = delete;

  // Locks the file just created at `path` (never through a symbolic link),
  // releasing a lock held before. Returns 0, or an errno value: ENOENT when
  // the file is no longer the one at `path` (a clean-up took it between its
  // creation and the lock), so that the caller makes another. On a file
  // system without advisory locks it returns 0 and holds nothing: no
  // clean-up can take a lock there, so none removes the file.
  int Take(const std::filesystem::path& path);
  // The same for the file just created as `created` (at `path`), locked
  // through a second descriptor of that same open file, so that the file is
  // not looked up again and the lock stays when `created` is closed. ENOENT
  // when a clean-up removed the file before the lock. Falls back to
  // Take(path) when the handle has no descriptor.
  int Take(const FileHandle& created, const std::filesystem::path& path);
  // Releases the lock (the file stays).
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace plk

#endif  // PLK_APP_TEMP_FILE_LOCK_H_

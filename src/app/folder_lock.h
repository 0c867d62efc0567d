// FolderLock: an exclusive advisory lock (flock(2)) on a folder, held for the
// object's lifetime, so that the writers of one file in that folder (the
// settings file, the mail-domain cache) read, change and replace it one at a
// time, across threads and processes.
//
// The constructor waits for the lock. ok() is false when the folder could not
// be opened (it does not exist, or is no folder); the caller then must not
// go on as if it held the lock. On a file system without advisory locks the
// folder is held open and ok() is true: there is no one to exclude that could
// use such a lock either.
//
// Ownership: the lock owns one open descriptor of the folder; destroying it
// releases the lock. Thread-safety: one object belongs to one thread.
#ifndef PLK_APP_FOLDER_LOCK_H_
#define PLK_APP_FOLDER_LOCK_H_

#include <filesystem>

namespace plk {

class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace plk

#endif  // PLK_APP_FOLDER_LOCK_H_

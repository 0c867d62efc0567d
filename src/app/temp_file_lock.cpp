#include "app/temp_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plk {

TempFileLock& TempFileLock::operator=(TempFileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int TempFileLock::Take(const std::filesystem::path& path) {
  Release();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // A clean-up holds a lock only for the moment it takes to remove a file;
  // waiting for it is short.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // A file system without advisory locks (some network file systems): the
    // file is used unlocked. No clean-up can take a lock there either, so none
    // removes it.
    ::close(fd);
    return 0;
  }
  // Still the file at `path`: a clean-up that took the lock first has removed
  // it, and a lock on a removed file would protect nothing.
  struct stat held;
  struct stat named;
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(fd);
    return ENOENT;
  }
  fd_ = fd;
  return 0;
}

int TempFileLock::Take(const FileHandle& created, const std::filesystem::path& path) {
  if (created.Descriptor() < 0) return Take(path);
  Release();
  // A descriptor of the same open file: the lock is on that open file and
  // lasts until every descriptor of it is closed.
  const int fd = ::fcntl(created.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);  // no advisory locks here: used unlocked, as Take(path)
    return 0;
  }
  // A clean-up only removes a file whose lock it holds: one that took it
  // between the creation and this lock has removed the file by now.
  struct stat held;
  if (::fstat(fd, &held) != 0 || held.st_nlink == 0) {
    ::close(fd);
    return ENOENT;
  }
  fd_ = fd;
  return 0;
}

void TempFileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

}  // namespace plk

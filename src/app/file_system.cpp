/*
 * Carries out file operations through POSIX calls and reports failures as errno numbers, with 0
 * for success. PosixFileSystem opens files and folders; each PosixFileHandle it returns owns one
 * descriptor. The FileSystem base class supplies plainer versions: folder operations that join
 * paths, and a copy by reads and writes. PosixFileSystem falls back on these methods when a handle
 * has no descriptor or the kernel cannot copy between two files. Output parameters for errors are
 * set only on failure.
 */
#include "app/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plk {
namespace {

// The most one copy_file_range(2) call is asked for, and the buffer of a copy
// by reads and writes.
constexpr std::size_t kKernelCopyChunk = std::size_t{1} << 30;
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  status.exists = true;
  status.is_regular = S_ISREG(st.st_mode);
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_symlink = S_ISLNK(st.st_mode);
  status.size = st.st_size;
  // Seconds are widened before the multiplication so that it is done in 64 bits; 2 s and 5 ns give
  // 2000000005.
  status.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  // Keeps the permission, set-id and sticky bits and drops the file type, which the flags above
  // already hold.
  status.mode = st.st_mode & 07777;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  return status;
}

FileStatus Failed(int error) {
  FileStatus status;
  status.error = error;
  return status;
}

class PosixFileHandle : public FileHandle {
 public:
  explicit PosixFileHandle(int fd) : fd_(fd) {}
  // An error from closing is lost here; a caller that needs it must call Close itself first.
  ~PosixFileHandle() override { Close(); }

  // Returns what one read delivers, which may be less than size; 0 means end of file. A call
  // interrupted by a signal is repeated.
  long Read(void* buffer, std::size_t size, int* error) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        *error = errno;
        return -1;
      }
    }
  }

  int WriteAll(const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // No progress without an error would loop forever, so it is reported as a full disk.
      if (n == 0) return ENOSPC;
      // write may take only part of the data: if 4 of 10 bytes went out, the next round sends 6
      // from p + 4.
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  std::int64_t Seek(std::int64_t offset, int whence, int* error) override {
    const off_t pos = ::lseek(fd_, offset, whence);
    if (pos < 0) *error = errno;
    return pos;
  }

  FileStatus Stat() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(errno);
    return FromStat(st);
  }

  int Sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }
  void StartWriteback(std::int64_t offset, std::int64_t length) override {
    // A length of 0 would mean "to the end of the file" to sync_file_range, so it is filtered out.
    // The call only starts the writing; Sync is what waits for the data.
    if (length > 0) ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
  }
  int SetMode(mode_t mode) override { return ::fchmod(fd_, mode) == 0 ? 0 : errno; }
  int SetOwner(uid_t owner, gid_t group) override {
    return ::fchown(fd_, owner, group) == 0 ? 0 : errno;
  }

  int Close() override {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    // Cleared even when close fails, since Linux has released the number by then. A second close
    // could hit a descriptor that another thread has just been given.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

  int Descriptor() const override { return fd_; }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::filesystem::path& path, int flags, mode_t mode,
                                   int* error) override {
    int fd;
    do {
      // O_CLOEXEC is added to the caller's flags so that programs started later do not inherit the
      // descriptor.
      fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    return std::make_unique<PosixFileHandle>(fd);
  }

  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int Link(const std::filesystem::path& existing, const std::filesystem::path& name) override {
    return ::link(existing.c_str(), name.c_str()) == 0 ? 0 : errno;
  }

  FileStatus Stat(const std::filesystem::path& path, bool follow_links) override {
    struct stat st;
    const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return Failed(errno);
    return FromStat(st);
  }

  int ChangeMode(const std::filesystem::path& path, mode_t mode) override {
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
  }

  int Access(const std::filesystem::path& path, int how) override {
    return ::access(path.c_str(), how) == 0 ? 0 : errno;
  }

  std::unique_ptr<FolderHandle> OpenFolder(const std::filesystem::path& path, int* error) override {
    int fd;
    do {
      // An empty path means the current folder, as parent_path() of a bare file name is empty.
      // O_NOFOLLOW makes the open fail when the last part of the path is a link.
      fd = ::open(path.empty() ? "." : path.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    return std::make_unique<FolderHandle>(path, fd);
  }

  std::unique_ptr<FileHandle> OpenIn(const FolderHandle& folder, const std::filesystem::path& name,
                                     int flags, mode_t mode, int* error) override {
    // A folder handle from the base class carries -1 instead of a descriptor; it is served by
    // joining the paths.
    if (folder.fd() < 0) return Open(folder.path() / name, flags, mode, error);
    int fd;
    do {
      // A relative name is looked up in the folder that was opened, even if that folder has since
      // been renamed or its path now leads elsewhere.
      fd = ::openat(folder.fd(), name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    return std::make_unique<PosixFileHandle>(fd);
  }

  FileStatus StatIn(const FolderHandle& folder, const std::filesystem::path& name,
                    bool follow_links) override {
    if (folder.fd() < 0) return Stat(folder.path() / name, follow_links);
    struct stat st;
    if (::fstatat(folder.fd(), name.c_str(), &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
      return Failed(errno);
    return FromStat(st);
  }

  int RenameIn(const FolderHandle& folder, const std::filesystem::path& from,
               const std::filesystem::path& to) override {
    if (folder.fd() < 0) return Rename(folder.path() / from, folder.path() / to);
    return ::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) == 0 ? 0 : errno;
  }

  // Copies from the current position of both files to the end of the source and returns the number
  // of bytes, or -1. The kernel gives one errno for both sides, so a full disk, an exceeded quota
  // or a file grown too large is counted as a write error, and other failures as read errors.
  std::int64_t CopyData(FileHandle& from, FileHandle& to, int* error, bool* in_reading) override {
    const int in = from.Descriptor();
    const int out = to.Descriptor();
    if (in < 0 || out < 0) return FileSystem::CopyData(from, to, error, in_reading);
    std::int64_t copied = 0;
    for (;;) {
      // The null offsets make the kernel use and advance the files' own positions. The fallback
      // below depends on this to continue without a gap or repeat.
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyChunk, 0);
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return copied;
      if (errno == EINTR) continue;
      // File systems (or kernels) that do not copy between these two files:
      // the rest goes by reads and writes, from where the kernel left both
      // positions.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF || errno == EPERM) {
        const std::int64_t rest = FileSystem::CopyData(from, to, error, in_reading);
        // The fallback counts only its own bytes: 100 copied by the kernel and 50 by it give 150.
        // On failure it has already set error and in_reading.
        return rest < 0 ? -1 : copied + rest;
      }
      *error = errno;
      *in_reading = errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
      return -1;
    }
  }

  int SyncFolder(const std::filesystem::path& folder) override {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The result is saved before the descriptor is closed, because close may change errno.
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
  }
};

}  // namespace

int FileSystem::ReadLink(const std::filesystem::path& path, std::filesystem::path* target) {
  std::error_code ec;
  *target = std::filesystem::read_symlink(path, ec);
  return ec ? ec.value() : 0;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Version for file systems without descriptors. It checks the folder by its status, without
// following a link, and returns a handle with -1, which sends later calls on it to the versions
// that join paths.
std::unique_ptr<FolderHandle> FileSystem::OpenFolder(const std::filesystem::path& path,
                                                     int* error) {
  const FileStatus link = Stat(path, /*follow_links=*/false);
  if (!link.exists) {
    *error = link.error != 0 ? link.error : ENOENT;
    return nullptr;
  }
  if (link.is_symlink || !link.is_directory) {
    *error = ENOTDIR;  // as open(2) with O_DIRECTORY | O_NOFOLLOW
    return nullptr;
  }
  return std::make_unique<FolderHandle>(path, -1);
}

std::unique_ptr<FileHandle> FileSystem::OpenIn(const FolderHandle& folder,
                                               const std::filesystem::path& name, int flags,
                                               mode_t mode, int* error) {
  return Open(folder.path() / name, flags, mode, error);
}

FileStatus FileSystem::StatIn(const FolderHandle& folder, const std::filesystem::path& name,
                              bool follow_links) {
  return Stat(folder.path() / name, follow_links);
}

int FileSystem::RenameIn(const FolderHandle& folder, const std::filesystem::path& from,
                         const std::filesystem::path& to) {
  return Rename(folder.path() / from, folder.path() / to);
}

// Moves at most 1 MiB per round. A block is counted only after it was written in full, and
// in_reading tells the caller which side failed.
std::int64_t FileSystem::CopyData(FileHandle& from, FileHandle& to, int* error, bool* in_reading) {
  std::vector<char> buffer(kCopyBuffer);
  std::int64_t copied = 0;
  for (;;) {
    const long n = from.Read(buffer.data(), buffer.size(), error);
    if (n < 0) {
      *in_reading = true;
      return -1;
    }
    if (n == 0) return copied;
    if (const int rc = to.WriteAll(buffer.data(), static_cast<std::size_t>(n)); rc != 0) {
      *error = rc;
      *in_reading = false;
      return -1;
    }
    copied += n;
  }
}

FileSystem& RealFileSystem() {
  // Built on first use, which C++ guarantees to happen once even with several threads; callers
  // share it and must not delete it.
  static PosixFileSystem file_system;
  return file_system;
}

// Compares no contents. A replaced file normally shows by its inode, and an edit that puts size
// and modification time back still changes ctime. A change of mode or owner also moves ctime, so
// it counts as a new version.
bool SameFileVersion(const FileStatus& a, const FileStatus& b) {
  return a.exists == b.exists && a.size == b.size && a.mtime_ns == b.mtime_ns &&
         a.ctime_ns == b.ctime_ns && a.inode == b.inode && a.device == b.device;
}

}  // namespace plk

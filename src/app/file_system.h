// FileSystem: the narrow interface through which the program opens, renames,
// links and removes files, so that tests can replace it to inject failures (a full disk,
// a rename across file systems, a refused open). RealFileSystem() is the
// process-wide implementation over POSIX calls.
//
// Errors are errno values: 0 means success. No call throws. FileHandle objects
// belong to one thread; FileSystem implementations must be thread-safe.
#ifndef PLK_APP_FILE_SYSTEM_H_
#define PLK_APP_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

namespace plk {

struct FileStatus {
  bool exists = false;
  bool is_regular = false;
  bool is_directory = false;
  bool is_symlink = false;  // only when asked not to follow links
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  // The last change of the file or its status: every write moves it, and no
  // program can set it back (unlike the modification time).
  std::int64_t ctime_ns = 0;
  mode_t mode = 0;  // permission bits
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;
  ino_t inode = 0;
  // Why there is no status: ENOENT when nothing is there, another errno when
  // the status could not be read (exists is false in both cases); 0 with it.
  int error = 0;
};

// True when `a` and `b` describe the same version of the same file: the same
// device and inode, size, modification and status-change times. A file that
// was written between the two reads differs in its status-change time even
// when its size and modification time were put back.
bool SameFileVersion(const FileStatus& a, const FileStatus& b);

class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Bytes read (0 at the end of the file), or -1 with *error set.
  virtual long Read(void* buffer, std::size_t size, int* error) = 0;
  // Writes everything or fails; a short write counts as a failure (ENOSPC).
  virtual int WriteAll(const void* data, std::size_t size) = 0;
  // New position, or -1 with *error set.
  virtual std::int64_t Seek(std::int64_t offset, int whence, int* error) = 0;
  virtual FileStatus Stat() = 0;
  virtual int Sync() = 0;
  // Starts writing the bytes [offset, offset + length) out to the device
  // without waiting for them (sync_file_range(2), SYNC_FILE_RANGE_WRITE), so
  // that a later Sync has less left to wait for. A hint only: it reports
  // nothing, and the default does nothing.
  virtual void StartWriteback(std::int64_t offset, std::int64_t length) {
    (void)offset;
    (void)length;
  }
  virtual int SetMode(mode_t mode) = 0;
  // fchown(2).
  virtual int SetOwner(uid_t owner, gid_t group) = 0;
  // Closes the handle; later calls return 0 and do nothing.
  virtual int Close() = 0;
  // The open descriptor behind the handle, for calls that take one (a lock,
  // a copy in the kernel); -1 when there is none (closed, or a file system
  // that is not the operating system's). The handle keeps owning it.
  virtual int Descriptor() const { return -1; }
};

// A folder held open so that the files in it are reached by their names
// alone (openat(2)): the path to it is walked once, and a link put on that
// path afterwards leads nowhere else. Made by FileSystem::OpenFolder; owns
// its descriptor (none, -1, when the file system reaches the folder by its
// path instead). One object belongs to one thread.
class FolderHandle {
 public:
  FolderHandle(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The path the folder was opened by.
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // `flags` and `mode` as for open(2); O_CLOEXEC is always added.
  virtual std::unique_ptr<FileHandle> Open(const std::filesystem::path& path, int flags,
                                           mode_t mode, int* error) = 0;
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int Remove(const std::filesystem::path& path) = 0;
  // link(2): a second name for the file at `existing`. It never replaces
  // anything: EEXIST when `name` is taken, so that a file is put in place
  // only where there was none.
  virtual int Link(const std::filesystem::path& existing, const std::filesystem::path& name) = 0;
  // Status of `path`; `exists` is false when there is nothing there.
  virtual FileStatus Stat(const std::filesystem::path& path, bool follow_links = true) = 0;
  virtual int ChangeMode(const std::filesystem::path& path, mode_t mode) = 0;
  // access(2) with W_OK and friends.
  virtual int Access(const std::filesystem::path& path, int how) = 0;
  // fsync(2) of a folder, so that a rename or a new name in it lasts through
  // a power loss.
  virtual int SyncFolder(const std::filesystem::path& folder) = 0;
  // readlink(2): the text of the symbolic link at `path` into `*target`.
  // The default reads the real file system, which is what every wrapper of
  // RealFileSystem() wants.
  virtual int ReadLink(const std::filesystem::path& path, std::filesystem::path* target);
  // Opens the folder at `path` for OpenIn, refusing a link at its last
  // component and anything but a folder (ENOTDIR); null with
  // *error set on failure. The default holds no descriptor: it checks the
  // folder with Stat and OpenIn then goes through Open by path, so a wrapper
  // that overrides only the path calls sees every call.
  virtual std::unique_ptr<FolderHandle> OpenFolder(const std::filesystem::path& path, int* error);
  // Open of the file `name` (one path component) in `folder`. The default
  // calls Open(folder.path() / name, ...).
  virtual std::unique_ptr<FileHandle> OpenIn(const FolderHandle& folder,
                                             const std::filesystem::path& name, int flags,
                                             mode_t mode, int* error);
  // Status of the file `name` (one path component) in `folder`. The default
  // calls Stat(folder.path() / name, follow_links).
  virtual FileStatus StatIn(const FolderHandle& folder, const std::filesystem::path& name,
                            bool follow_links = true);
  // rename(2) of `from` to `to`, both names in `folder`. The default calls
  // Rename(folder.path() / from, folder.path() / to).
  virtual int RenameIn(const FolderHandle& folder, const std::filesystem::path& from,
                       const std::filesystem::path& to);
  // Copies what is left of `from` (from its position to its end) to `to` at
  // its position; both positions end after the bytes copied. Returns the
  // number of bytes copied, or -1 with *error set (some bytes may have been
  // written to `to` then) and *in_reading telling whether reading `from`
  // failed rather than writing `to` (a copy in the kernel counts every
  // failure but a full destination as one in reading). The operating
  // system's file system copies in the kernel (copy_file_range(2)) where the
  // file systems allow, else by reads and writes; the default reads and
  // writes through the handles, so a wrapper that overrides only the
  // handles' calls sees every byte.
  virtual std::int64_t CopyData(FileHandle& from, FileHandle& to, int* error, bool* in_reading);
};

FileSystem& RealFileSystem();

}  // namespace plk

#endif  // PLK_APP_FILE_SYSTEM_H_

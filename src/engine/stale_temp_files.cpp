#include "engine/stale_temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/temp_file_name.h"

namespace plk {
namespace {

// Removes the file `name` of the folder `folder_fd` when nobody holds its
// lock (app/temp_file_lock.h): its maker has ended, in whatever PID namespace
// it ran. The lock is held while the name is removed, so that no run can
// take up the file meanwhile. `st` is the entry's own status; a file put in
// its place since is left alone.
bool RemoveIfUnlocked(int folder_fd, const char* name, const struct stat& st) {
  const int fd = ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened;
  bool removed = false;
  if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removed = ::unlinkat(folder_fd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

bool ProcessRuns(pid_t pid) {
  if (pid <= 0) return true;
  // EPERM: it exists, but belongs to someone this process may not signal.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::vector<std::filesystem::path> RemoveStaleTempFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  if (folder.empty()) return removed;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return removed;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return removed;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
  const uid_t me = ::geteuid();
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<pid_t> pid = TempFileOwnerPid(entry->d_name);
    if (!pid || *pid == self) continue;
    struct stat st;
    // The entry itself, never what a link points to.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (ProcessRuns(*pid)) continue;
    if (RemoveIfUnlocked(fd, entry->d_name, st)) removed.push_back(folder / entry->d_name);
  }
  return removed;
}

}  // namespace plk

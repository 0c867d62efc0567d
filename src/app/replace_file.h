// ReplaceFile: moves a finished temporary result over its target so that the
// old target survives any failure.
//
// - Same file system: the result is flushed (fsync), then rename(2), atomic.
// - Another file system (EXDEV): the result is copied into a new file beside
//   the target (a program temporary file: created exclusively, mode 0600,
//   never through a symbolic link), synced, and renamed over the target; then
//   the temporary file is removed.
// - Either way the target's folder is flushed after the rename, so that the
//   new name lasts through a power loss (best effort: the result is in place
//   by then, so a failure of it does not fail the move). A caller that moves
//   many results may flush their data and their folder itself, once for all
//   (ReplaceOptions::sync_data, sync_folder).
// - A target that exists keeps its permission bits and, when run as root, its
//   owner and group; a new target gets `options.new_mode` when given, else
//   the usual 0666 less the process umask; either way no bit outside
//   `options.mode_limit`.
//   They are set on the result before the rename, so the target has them at
//   every instant; failing to set them fails the move.
// - A target that is a symbolic link to a file: the file it points to is
//   replaced and the link stays. Links (at the target or on the way to it)
//   are followed only where the kernel's protected-symlinks rule would
//   (app/write_path.h); another user's link in a shared folder fails the move
//   with EACCES.
// - A write-protected target (no write permission bit, or not writable by
//   this user) or a directory is refused: the move fails.
//
// Returns 0 on success, else an errno value; on failure the temporary file is
// left where it was. Thread-safe as far as `fs` is.
#ifndef PLK_APP_REPLACE_FILE_H_
#define PLK_APP_REPLACE_FILE_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "app/file_system.h"

namespace plk {

struct ReplaceOptions {
  // The permission bits of a target that does not exist yet; without a value,
  // 0666 less the process umask.
  std::optional<mode_t> new_mode;
  // The most permission the result may have, new target or old: bits outside
  // it are cleared (a cache of a private list is private whatever the umask
  // or the old cache's mode).
  mode_t mode_limit = 07777;
  // False when the caller has already flushed the temporary file's data to
  // the disk (several results flushed by one sync of their file system).
  bool sync_data = true;
  // False when the caller flushes the target's folder itself, once after
  // several moves into it.
  bool sync_folder = true;
  // True when the caller has resolved `target` itself (ResolveForWriting,
  // and found no link at its last component): it is used as it is, not
  // walked again.
  bool target_resolved = false;
};

// The process umask, read without changing it (changing it would race with
// other threads creating files); 022 when it cannot be read.
mode_t ProcessUmask();

int ReplaceFile(FileSystem& fs, const std::filesystem::path& temp,
                const std::filesystem::path& target, const ReplaceOptions& options = {});

// The same for a temporary file and a target that are both names in
// `folder` (held open, its path resolved by the caller): each is reached by
// its name alone, and the two share a file system, so the move is one
// rename(2) in the folder. A target that has become a symbolic link since is
// handed to ReplaceFile, which resolves it; `options.target_resolved` is not
// used.
int ReplaceFileIn(FileSystem& fs, const FolderHandle& folder, const std::filesystem::path& temp,
                  const std::filesystem::path& target, const ReplaceOptions& options = {});

}  // namespace plk

#endif  // PLK_APP_REPLACE_FILE_H_

// ResolveForWriting: where a write to a path really lands, following each
// symbolic link on the way only where the kernel's protected-symlinks rule
// would follow it.
//
// A link is followed when this process's user owns it, when the folder that
// holds it is not both sticky and world-writable, or when the link's owner
// also owns that folder. Any other link (another user's link planted in a
// shared folder such as /tmp) is refused, whatever fs.protected_symlinks
// says: the program replaces files with rename(2) and resolves paths itself,
// so the kernel's own check would never see those links.
//
// Every component of the path is looked at, not only the last: a link to a
// folder is as dangerous as a link to a file. A part of the path that does
// not exist ends the walk; the rest is appended as written (the file a write
// would create, or a folder whose absence the write itself reports).
//
// Returns 0 with `*resolved` set to the absolute path without links; EACCES
// with `*refused_link` naming the refused link; ELOOP after 40 links; another
// errno when a part of the path cannot be examined. Never throws;
// thread-safe as far as `fs` is.
#ifndef PLK_APP_WRITE_PATH_H_
#define PLK_APP_WRITE_PATH_H_

#include <sys/types.h>

#include <filesystem>

#include "app/file_system.h"

namespace plk {

int ResolveForWriting(FileSystem& fs, const std::filesystem::path& path,
                      std::filesystem::path* resolved, std::filesystem::path* refused_link);

// The permission bits (before the umask) of a new file that holds what the
// list at `list` holds (its cache, the log of its job, split parts): 0666
// less every bit the list denies, so that a private list's files are private
// too. 0666 when the list has no status.
mode_t CreateModeLike(FileSystem& fs, const std::filesystem::path& list);

}  // namespace plk

#endif  // PLK_APP_WRITE_PATH_H_

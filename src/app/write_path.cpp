/*
 * Turns a path into one without symbolic links by walking it part by part, and derives the mode of
 * new files from a list's own. The walk keeps a queue of parts still to visit and `done`, the
 * link-free prefix behind them. A followed link puts its target's parts at the head of the queue,
 * so they are resolved before the rest.
 */
#include "app/write_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace plk {
namespace {

constexpr int kMaxLinks = 40;

// Whether the kernel's protected-symlinks rule lets this process follow a
// link owned by `link_owner` that lies in `folder`.
bool MayFollow(uid_t link_owner, const FileStatus& folder) {
  if (link_owner == ::geteuid()) return true;
  // In a folder of mode 1777 owned by root, root's links pass and another user's do not.
  const bool shared = (folder.mode & S_ISVTX) != 0 && (folder.mode & S_IWOTH) != 0;
  return !shared || link_owner == folder.owner;
}

// Gathers the parts first and inserts them as one block, which keeps their order: a/b put before c
// gives a, b, c.
void PushFront(std::deque<std::filesystem::path>& parts, const std::filesystem::path& path) {
  std::deque<std::filesystem::path> front;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) front.push_back(part);
  }
  parts.insert(parts.begin(), front.begin(), front.end());
}

}  // namespace

int ResolveForWriting(FileSystem& fs, const std::filesystem::path& path,
                      std::filesystem::path* resolved, std::filesystem::path* refused_link) {
  if (path.empty()) return ENOENT;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return ec.value();

  std::deque<std::filesystem::path> parts;
  PushFront(parts, absolute);
  std::filesystem::path done = absolute.root_path();
  int links = 0;
  while (!parts.empty()) {
    const std::filesystem::path part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      done = done.parent_path();  // `done` holds no link: its parent is real
      continue;
    }
    const std::filesystem::path next = done / part;
    const FileStatus status = fs.Stat(next, /*follow_links=*/false);
    if (!status.exists) {
      if (status.error != ENOENT) return status.error;
      done = next;
      // The rest may hold ".." parts, which lexically_normal() folds as text: /tmp/new/../x
      // becomes /tmp/x.
      for (const auto& rest : parts) done /= rest;
      break;
    }
    if (!status.is_symlink) {
      done = next;
      continue;
    }
    // Counted over the whole walk, so a link that points to itself ends here too.
    if (++links > kMaxLinks) return ELOOP;
    const FileStatus folder = fs.Stat(done);
    if (!folder.exists) return folder.error != 0 ? folder.error : ENOENT;
    if (!MayFollow(status.owner, folder)) {
      *refused_link = next;
      return EACCES;
    }
    std::filesystem::path target;
    if (const int rc = fs.ReadLink(next, &target); rc != 0) return rc;
    // A relative target starts from `done`, still the link's own folder: /a/l pointing to ../b
    // gives /b.
    if (target.is_absolute()) done = target.root_path();
    PushFront(parts, target);
  }
  *resolved = done.lexically_normal();
  return 0;
}

mode_t CreateModeLike(FileSystem& fs, const std::filesystem::path& list) {
  const FileStatus status = fs.Stat(list);
  return status.exists ? (status.mode & 0666) : 0666;
}

}  // namespace plk

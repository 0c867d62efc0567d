/*
 * Puts a finished temporary file in a target's place and returns 0 or an errno value. ReplaceFile
 * follows a symbolic link, checks that the target may be written and settles its final mode, then
 * renames. When the rename fails with EXDEV, CopyAcross takes over.
 */
#include "engine/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "app/text.h"
#include "engine/folders.h"

namespace plk {
namespace {

// The process umask, read without changing it (changing it would race with
// other threads creating files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        // The rest of the line is blank space and octal digits; stoul skips the blanks, so "0022"
        // gives 022.
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

// Without this step the rename would replace the link itself and leave the file it leads to
// unchanged.
std::filesystem::path ResolveTarget(FileSystem& fs, const std::filesystem::path& target) {
  const FileStatus link = fs.Stat(target, /*follow_links=*/false);
  if (!link.is_symlink) return target;
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(target, ec);
  return ec ? target : resolved;  // a dangling link is itself replaced
}

// Copies into the target's own folder, so that the last step is again a rename and the target is
// never seen half written.
int CopyAcross(FileSystem& fs, const std::filesystem::path& temp,
               const std::filesystem::path& target, mode_t mode) {
  int error = 0;
  std::unique_ptr<FileHandle> in = fs.Open(temp, O_RDONLY, 0, &error);
  if (!in) return error;

  const std::filesystem::path folder = target.parent_path();
  std::filesystem::path beside;
  std::unique_ptr<FileHandle> out;
  for (int attempt = 0; attempt < 32 && !out; ++attempt) {
    beside =
        folder / PathFromUtf16(u"." + PathToUtf16(target.filename()) + u".plk-" + MakeUniqueName());
    out = fs.Open(beside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
    if (!out && error != EEXIST) return error;
  }
  if (!out) return error;

  std::vector<char> buffer(1 << 20);
  int rc = 0;
  for (;;) {
    const long n = in->Read(buffer.data(), buffer.size(), &error);
    if (n < 0) {
      rc = error;
      break;
    }
    if (n == 0) break;
    rc = out->WriteAll(buffer.data(), static_cast<std::size_t>(n));
    if (rc != 0) break;
  }
  // Synced before the rename, so that the target's name never leads to data not yet written out.
  if (rc == 0) rc = out->Sync();
  if (rc == 0) out->SetMode(mode);
  const int close_rc = out->Close();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = fs.Rename(beside, target);
  if (rc != 0) {
    // Only the partial copy goes; `temp` stays, so the caller still has the result.
    fs.Remove(beside);
    return rc;
  }
  in->Close();
  fs.Remove(temp);  // the result now lives at the target
  return 0;
}

}  // namespace

int ReplaceFile(FileSystem& fs, const std::filesystem::path& temp,
                const std::filesystem::path& target_path) {
  if (target_path.empty()) return ENOENT;
  const std::filesystem::path target = ResolveTarget(fs, target_path);
  const FileStatus existing = fs.Stat(target);
  mode_t mode;
  if (existing.exists) {
    if (existing.is_directory) return EISDIR;
    // A rename needs write permission on the folder, not on the file, so a read-only target must
    // be refused here.
    if ((existing.mode & 0222) == 0) return EACCES;
    if (const int rc = fs.Access(target, W_OK); rc != 0) return rc;
    mode = existing.mode & 07777;
  } else {
    // With a umask of 022 a new target gets 0644.
    mode = 0666 & ~CurrentUmask();
  }
  const int rc = fs.Rename(temp, target);
  if (rc == EXDEV) return CopyAcross(fs, temp, target, mode);
  if (rc != 0) return rc;
  fs.ChangeMode(target, mode);
  return 0;
}

}  // namespace plk

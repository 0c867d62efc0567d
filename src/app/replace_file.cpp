#include "app/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "app/write_path.h"

namespace plk {

mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

namespace {

// Where the result goes: the file a link points to (a link that this user may
// follow for writing; app/write_path.h), or the path itself. A dangling link
// is itself replaced.
int ResolveTarget(FileSystem& fs, const std::filesystem::path& target,
                  std::filesystem::path* resolved) {
  std::filesystem::path refused;
  if (const int rc = ResolveForWriting(fs, target, resolved, &refused); rc != 0) return rc;
  if (!fs.Stat(*resolved, /*follow_links=*/false).exists &&
      fs.Stat(target, /*follow_links=*/false).is_symlink) {
    *resolved = target;
  }
  return 0;
}

// What the result must carry before it takes the target's place: the old
// target's permission bits and, when this process may set it (root), its
// owner and group; a new target gets the usual bits.
struct TargetAttributes {
  mode_t mode = 0;
  bool set_owner = false;
  uid_t owner = 0;
  gid_t group = 0;
};

// The owner first: changing it clears set-user-ID and set-group-ID bits, which
// the mode then puts back.
int ApplyAttributes(FileHandle& file, const TargetAttributes& attributes) {
  if (attributes.set_owner) {
    if (const int rc = file.SetOwner(attributes.owner, attributes.group); rc != 0) return rc;
  }
  return file.SetMode(attributes.mode);
}

// The same for the closed file at `path`, opened without following a link,
// which is then flushed to the disk: a rename that lasts through a power loss
// must never point at data that did not.
int ApplyAttributesAndSync(FileSystem& fs, const std::filesystem::path& path,
                           const TargetAttributes& attributes, bool sync_data) {
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.Open(path, O_RDONLY | O_NOFOLLOW, 0, &error);
  if (!file) return error;
  int rc = ApplyAttributes(*file, attributes);
  if (rc == 0 && sync_data) rc = file->Sync();
  const int close_rc = file->Close();
  return rc != 0 ? rc : close_rc;
}

// After a rename over the target: flushes the folder, so that the new name
// lasts too. Best effort: the result is already in place, and reporting the
// move as failed would send the user to a temporary file that is gone.
void SyncFolderOf(FileSystem& fs, const std::filesystem::path& target) {
  fs.SyncFolder(target.parent_path());
}

// A temporary result that stays where it is (the move failed) is made private
// again; best effort, the failure is already being reported.
void MakePrivate(FileSystem& fs, const std::filesystem::path& path) {
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.Open(path, O_RDONLY | O_NOFOLLOW, 0, &error);
  if (file) file->SetMode(0600);
}

// The attributes the result takes from the target at `target` (whose status
// is `existing`), or why the target may not be replaced.
int AttributesFor(FileSystem& fs, const std::filesystem::path& target, const FileStatus& existing,
                  const ReplaceOptions& options, TargetAttributes& attributes) {
  if (existing.exists) {
    if (existing.is_directory) return EISDIR;
    if ((existing.mode & 0222) == 0) return EACCES;
    if (const int rc = fs.Access(target, W_OK); rc != 0) return rc;
    attributes.mode = existing.mode & 07777;
    if (::geteuid() == 0) {
      attributes.set_owner = true;
      attributes.owner = existing.owner;
      attributes.group = existing.group;
    }
  } else if (existing.error != 0 && existing.error != ENOENT) {
    return existing.error;  // something is there, but what it is cannot be told
  } else {
    attributes.mode = options.new_mode ? *options.new_mode : 0666 & ~ProcessUmask();
  }
  attributes.mode &= options.mode_limit;
  return 0;
}

int CopyAcross(FileSystem& fs, const std::filesystem::path& temp,
               const std::filesystem::path& target, const TargetAttributes& attributes) {
  int error = 0;
  std::unique_ptr<FileHandle> in = fs.Open(temp, O_RDONLY, 0, &error);
  if (!in) return error;

  const std::filesystem::path folder = target.parent_path();
  std::filesystem::path beside;
  std::unique_ptr<FileHandle> out;
  TempFileLock lock;  // held until the copy is renamed or removed
  for (int attempt = 0; attempt < 32 && !out; ++attempt) {
    beside = folder / PathFromUtf16(MakeTempFileName(TempFileVisibility::kHidden));
    out = fs.Open(beside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
    if (!out && error != EEXIST) return error;
    if (out && (error = lock.Take(beside)) != 0) {
      out->Close();
      out.reset();
      fs.Remove(beside);
      if (error != ENOENT) return error;  // ENOENT: a clean-up took it first
    }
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
  if (rc == 0) rc = out->Sync();
  if (rc == 0) rc = ApplyAttributes(*out, attributes);
  const int close_rc = out->Close();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = fs.Rename(beside, target);
  if (rc != 0) {
    fs.Remove(beside);
    return rc;
  }
  SyncFolderOf(fs, target);
  in->Close();
  fs.Remove(temp);  // the result now lives at the target
  return 0;
}

}  // namespace

int ReplaceFile(FileSystem& fs, const std::filesystem::path& temp,
                const std::filesystem::path& target_path, const ReplaceOptions& options) {
  if (target_path.empty()) return ENOENT;
  std::filesystem::path target = target_path;
  if (!options.target_resolved) {
    if (const int rc = ResolveTarget(fs, target_path, &target); rc != 0) return rc;
  }
  const FileStatus existing = fs.Stat(target);
  TargetAttributes attributes;
  if (const int rc = AttributesFor(fs, target, existing, options, attributes); rc != 0) return rc;

  // The result gets the target's attributes before it takes the target's
  // place, so that the target has its bits at every instant (a kill between
  // a rename and a later chmod would leave it 0600). Across file systems the
  // copy beside the target gets them instead.
  const FileStatus temp_status = fs.Stat(temp, /*follow_links=*/false);
  if (!temp_status.exists) return temp_status.error != 0 ? temp_status.error : ENOENT;
  const FileStatus folder_status = fs.Stat(target.parent_path());
  if (folder_status.exists && folder_status.device != temp_status.device) {
    return CopyAcross(fs, temp, target, attributes);
  }
  if (const int rc = ApplyAttributesAndSync(fs, temp, attributes, options.sync_data); rc != 0) {
    MakePrivate(fs, temp);
    return rc;
  }
  const int rc = fs.Rename(temp, target);
  if (rc == 0) {
    if (options.sync_folder) SyncFolderOf(fs, target);
    return 0;
  }
  MakePrivate(fs, temp);
  if (rc == EXDEV) return CopyAcross(fs, temp, target, attributes);
  return rc;
}

}  // namespace plk

namespace plk {

int ReplaceFileIn(FileSystem& fs, const FolderHandle& folder, const std::filesystem::path& temp,
                  const std::filesystem::path& target, const ReplaceOptions& options) {
  const std::filesystem::path target_path = folder.path() / target;
  const FileStatus existing = fs.StatIn(folder, target, /*follow_links=*/false);
  if (existing.is_symlink) {
    ReplaceOptions by_path = options;
    by_path.target_resolved = false;
    return ReplaceFile(fs, folder.path() / temp, target_path, by_path);
  }
  TargetAttributes attributes;
  if (const int rc = AttributesFor(fs, target_path, existing, options, attributes); rc != 0)
    return rc;
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.OpenIn(folder, temp, O_RDONLY | O_NOFOLLOW, 0, &error);
  if (!file) return error;
  int rc = ApplyAttributes(*file, attributes);
  if (rc == 0 && options.sync_data) rc = file->Sync();
  if (rc != 0) {
    file->SetMode(0600);  // stays a private temporary file; best effort
    return rc;
  }
  if (const int close_rc = file->Close(); close_rc != 0) {
    MakePrivate(fs, folder.path() / temp);
    return close_rc;
  }
  rc = fs.RenameIn(folder, temp, target);
  if (rc == 0) {
    if (options.sync_folder) fs.SyncFolder(folder.path());
    return 0;
  }
  MakePrivate(fs, folder.path() / temp);
  if (rc == EXDEV) return CopyAcross(fs, folder.path() / temp, target_path, attributes);
  return rc;
}

}  // namespace plk

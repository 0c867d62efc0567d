#include "actions/split_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "app/replace_file.h"
#include "app/replacing_file.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "app/write_path.h"

namespace plk {
namespace {

constexpr int kNameAttempts = 32;
constexpr std::size_t kCopyBlock = 1 << 20;  // of putting a part back

}  // namespace

SplitParts::~SplitParts() { AbandonAll(); }

std::ptrdiff_t SplitParts::Find(const std::u16string& target) const {
  const auto it = by_target_.find(target);
  return it == by_target_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

const std::u16string& SplitParts::TargetOf(const std::u16string& temp) const {
  const auto it = by_temp_.find(temp);
  return it == by_temp_.end() ? temp : parts_[it->second].target;
}

SplitParts::Folder* SplitParts::FolderOf(const std::filesystem::path& path, int& error,
                                         std::filesystem::path& refused_link) {
  const auto it = folders_.find(path);
  if (it != folders_.end()) return &it->second;
  // The links on the way to the folder are checked once, not at every part.
  Folder folder;
  folder.named = path;
  if (const int rc = ResolveForWriting(fs_, path.empty() ? std::filesystem::path(".") : path,
                                       &folder.resolved, &refused_link);
      rc != 0) {
    error = rc;
    return nullptr;
  }
  folder.handle = fs_.OpenFolder(folder.resolved, &error);
  if (!folder.handle) return nullptr;
  return &folders_.emplace(path, std::move(folder)).first->second;
}

SplitParts::Failure SplitParts::Start(const std::u16string& target, std::string_view line_end,
                                      std::u16string& temp, bool& existed, int& error,
                                      std::filesystem::path& refused_link,
                                      std::unique_ptr<FileHandle>* writer) {
  const std::filesystem::path target_path = PathFromUtf16(target);
  const std::filesystem::path name = target_path.filename();
  if (name.empty() || name == "." || name == "..") {
    error = EISDIR;
    return Failure::kCannotCreate;
  }
  const std::filesystem::path folder_path = target_path.parent_path();
  Folder* folder = FolderOf(folder_path, error, refused_link);
  if (folder == nullptr) return Failure::kCannotCreate;
  // The part's own name in the resolved folder: only a link there needs the
  // whole path resolved again (and is then replaced where it leads).
  FileStatus status = fs_.StatIn(*folder->handle, name, /*follow_links=*/false);
  const bool through_link = status.exists && status.is_symlink;
  if (through_link) {
    std::filesystem::path resolved;
    if (const int rc = ResolveForWriting(fs_, target_path, &resolved, &refused_link); rc != 0) {
      error = rc;
      return Failure::kCannotCreate;
    }
    status = fs_.Stat(target_path);
  }
  existed = status.exists;
  if (!existed && status.error != 0 && status.error != ENOENT) {
    // Something may be there; a part built as new would replace it.
    error = status.error;
    return Failure::kCannotCreate;
  }
  if (existed) {
    // What the final move would refuse is refused now, before anything is
    // written: a folder, a write-protected file.
    if (!status.is_regular) {
      error = status.is_directory ? EISDIR : EINVAL;
      return Failure::kCannotCreate;
    }
    if ((status.mode & 0222) == 0) {
      error = EACCES;
      return Failure::kCannotCreate;
    }
    if (const int rc = fs_.Access(through_link ? target_path : folder->resolved / name, W_OK);
        rc != 0) {
      error = rc;
      return Failure::kCannotCreate;
    }
  }
  std::filesystem::path temp_name;
  std::filesystem::path temp_path;
  std::unique_ptr<FileHandle> out;
  TempFileLock lock;
  for (int attempt = 0; attempt < kNameAttempts && !out; ++attempt) {
    temp_name = PathFromUtf16(MakeTempFileName(TempFileVisibility::kHidden));
    temp_path = folder_path / temp_name;
    out = fs_.OpenIn(*folder->handle, temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600,
                     &error);
    if (!out && error != EEXIST) break;
    // The lock marks the part as this run's until it is moved, so that no
    // clean-up, from whatever PID namespace, takes it. A clean-up that took
    // the file between its creation and the lock: another name.
    // The lock goes on the file just created, through its own descriptor.
    if (out && lock.Take(*out, folder->resolved / temp_name) == ENOENT) out.reset();
  }
  if (!out) return Failure::kCannotCreate;
  std::int64_t old_size = 0;
  Failure failure =
      existed ? CopyExisting(through_link ? nullptr : folder, through_link ? target_path : name,
                             *out, line_end, old_size, error)
              : Failure::kNone;
  // A part handed over open is closed, and a failed close reported, by its
  // writer.
  const int close_rc = failure == Failure::kNone && writer != nullptr ? 0 : out->Close();
  if (failure == Failure::kNone && close_rc != 0) {
    error = close_rc;
    failure = Failure::kCannotWrite;
  }
  if (failure != Failure::kNone) {
    fs_.Remove(temp_path);
    return failure;
  }
  temp = PathToUtf16(temp_path);
  by_target_[target] = parts_.size();
  by_temp_[temp] = parts_.size();
  Part part;
  part.target = target;
  part.temp = temp;
  part.folder = folder;
  part.temp_name = std::move(temp_name);
  // Moved over the resolved name as it is unless that was a link, which is
  // resolved again at the move.
  if (!through_link) part.target_name = name;
  part.existed = existed;
  part.old_size = old_size;
  part.lock = std::move(lock);
  parts_.push_back(std::move(part));
  if (writer != nullptr) *writer = std::move(out);
  return Failure::kNone;
}

std::unique_ptr<FileHandle> SplitParts::Reopen(std::ptrdiff_t number, int& error) {
  if (number < 0 || static_cast<std::size_t>(number) >= parts_.size() ||
      parts_[number].temp.empty()) {
    error = ENOENT;
    return nullptr;
  }
  const Part& part = parts_[number];
  // No O_CREAT: a temporary file that is gone would otherwise start again
  // empty, and the lines written to it before would be lost without a word.
  return fs_.OpenIn(*part.folder->handle, part.temp_name, O_WRONLY | O_NOFOLLOW, 0, &error);
}

SplitParts::Failure SplitParts::CopyExisting(const Folder* folder,
                                             const std::filesystem::path& existing, FileHandle& out,
                                             std::string_view line_end, std::int64_t& copied,
                                             int& error) {
  std::unique_ptr<FileHandle> in = folder != nullptr
                                       ? fs_.OpenIn(*folder->handle, existing, O_RDONLY, 0, &error)
                                       : fs_.Open(existing, O_RDONLY, 0, &error);
  if (!in) return Failure::kCannotRead;
  // Copied in the kernel where the file system allows.
  bool in_reading = false;
  copied = fs_.CopyData(*in, out, &error, &in_reading);
  if (copied < 0) {
    copied = 0;
    return in_reading ? Failure::kCannotRead : Failure::kCannotWrite;
  }
  char last = '\n';  // an empty file needs no line end
  if (copied > 0) {
    if (in->Seek(copied - 1, SEEK_SET, &error) < 0 || in->Read(&last, 1, &error) != 1) {
      if (error == 0) error = EIO;
      return Failure::kCannotRead;
    }
  }
  in->Close();
  if (last != '\n') {
    if (const int rc = out.WriteAll(line_end.data(), line_end.size()); rc != 0) {
      error = rc;
      return Failure::kCannotWrite;
    }
  }
  return Failure::kNone;
}

namespace {

// Flushes the data of every file in the file systems of `folders` with one
// sync each; false when one cannot be flushed so (each part is then flushed
// on its own before its move).
bool FlushFileSystems(const std::set<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const int rc = ::syncfs(fd);
    ::close(fd);
    if (rc != 0) return false;
  }
  return true;
}

}  // namespace

bool SplitParts::CommitAll(std::u16string& failed_target) {
  // A split may make tens of thousands of parts: their data is flushed by
  // one sync of the file system and their folder once after the moves,
  // rather than two flushes a part, which would take most of the run.
  std::set<std::filesystem::path> folders;
  const Folder* last_folder = nullptr;
  for (const Part& part : parts_) {
    if (part.temp.empty() || part.folder == last_folder) continue;
    last_folder = part.folder;
    folders.insert(part.folder->named);
  }
  const bool flushed = FlushFileSystems(folders);
  const auto sync_folders = [&] {
    for (const std::filesystem::path& folder : folders) fs_.SyncFolder(folder);
  };
  // Read once for all the new parts, rather than once a part.
  const mode_t new_mode = 0666 & ~ProcessUmask();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    Part& part = parts_[i];
    if (part.temp.empty()) continue;
    const std::filesystem::path temp = PathFromUtf16(part.temp);
    ReplaceOptions options;
    if (!part.existed) {
      options.mode_limit = new_part_mode_limit_;
      options.new_mode = new_mode;
    }
    options.sync_data = !flushed;
    options.sync_folder = false;
    // Both names are in the folder held open, unless the target was a link.
    const int rc =
        part.target_name.empty()
            ? ReplaceFile(fs_, temp, PathFromUtf16(part.target), options)
            : ReplaceFileIn(fs_, *part.folder->handle, part.temp_name, part.target_name, options);
    if (rc == 0) {
      part.moved = true;
      part.temp.clear();
      continue;
    }
    failed_target = part.target;
    // A move that failed after its rename (the temporary file is gone) is
    // undone with the others.
    if (!fs_.Stat(temp, /*follow_links=*/false).exists) part.moved = true;
    for (std::size_t j = i + 1; j-- > 0;) {
      if (parts_[j].moved) PutBack(parts_[j]);
    }
    AbandonAll();
    sync_folders();
    return false;
  }
  sync_folders();
  return true;
}

void SplitParts::PutBack(const Part& part) {
  const std::filesystem::path target = PathFromUtf16(part.target);
  if (!part.existed) {
    fs_.Remove(target);
    return;
  }
  // The old bytes are the start of what replaced them.
  int error = 0;
  std::unique_ptr<FileHandle> in = fs_.Open(target, O_RDONLY, 0, &error);
  if (!in) return;
  ReplacingFile old(fs_);
  if (old.Create(target) != 0) return;
  std::vector<char> buffer(kCopyBlock);
  std::int64_t left = part.old_size;
  while (left > 0) {
    const long n = in->Read(buffer.data(),
                            static_cast<std::size_t>(std::min<std::int64_t>(
                                left, static_cast<std::int64_t>(buffer.size()))),
                            &error);
    if (n <= 0) return;  // abandons the copy: the target keeps the new bytes
    if (old.Write(buffer.data(), static_cast<std::size_t>(n)) != 0) return;
    left -= n;
  }
  in->Close();
  old.Commit();
}

void SplitParts::AbandonAll() {
  for (Part& part : parts_) {
    if (part.temp.empty()) continue;
    fs_.Remove(PathFromUtf16(part.temp));
    part.temp.clear();
  }
}

}  // namespace plk

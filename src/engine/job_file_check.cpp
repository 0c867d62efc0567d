#include "engine/job_file_check.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <variant>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/system_reason.h"
#include "app/text.h"
#include "app/write_path.h"

namespace plk {
namespace {

std::u16string FileMessage(const std::filesystem::path& path, int error) {
  return FormatMessage(LoadText(ids::kCannotWriteToFile), PathToUtf16(path), SystemReason(error));
}

std::u16string FolderMessage(const std::filesystem::path& path, int error) {
  return FormatMessage(LoadText(ids::kCannotWriteInFolder), PathToUtf16(path), SystemReason(error));
}

// Resolves `path` under the link rule; on a refusal the message says why.
bool Resolve(FileSystem& fs, const std::filesystem::path& path, std::filesystem::path* resolved,
             std::u16string* message) {
  std::filesystem::path refused_link;
  const int rc = ResolveForWriting(fs, path, resolved, &refused_link);
  if (rc == 0) return true;
  *message = refused_link.empty()
                 ? FileMessage(path, rc)
                 : FormatMessage(LoadText(ids::kForeignLinkRefused), PathToUtf16(refused_link));
  return false;
}

// A folder that files are made in: it must exist, be a folder and let this
// user add entries.
std::u16string CheckFolder(FileSystem& fs, const std::filesystem::path& folder) {
  const FileStatus status = fs.Stat(folder);
  if (!status.exists) return FolderMessage(folder, status.error != 0 ? status.error : ENOENT);
  if (!status.is_directory) return FolderMessage(folder, ENOTDIR);
  if (const int rc = fs.Access(folder, W_OK | X_OK); rc != 0) return FolderMessage(folder, rc);
  return {};
}

// The file a result replaces, and its folder (the move creates an entry
// there).
std::u16string CheckTarget(FileSystem& fs, const std::filesystem::path& target) {
  std::filesystem::path resolved;
  std::u16string message;
  if (!Resolve(fs, target, &resolved, &message)) return message;
  const FileStatus status = fs.Stat(resolved);
  if (status.exists) {
    if (status.is_directory) return FileMessage(target, EISDIR);
    // A file without any write bit is write-protected even for root.
    if ((status.mode & 0222) == 0) return FileMessage(target, EACCES);
    if (const int rc = fs.Access(resolved, W_OK); rc != 0) return FileMessage(target, rc);
  } else if (status.error != 0 && status.error != ENOENT) {
    return FileMessage(target, status.error);
  }
  return CheckFolder(fs, resolved.parent_path());
}

}  // namespace

std::u16string CheckJobFiles(const JobRequest& job, FileSystem& fs) {
  if (std::holds_alternative<std::monostate>(job.options)) return {};
  // Without a source the job ends at once with its own message; there is no
  // run to save.
  if (job.source.empty() || !fs.Stat(PathFromUtf16(job.source)).exists) return {};
  // The report writes no list.
  if (std::holds_alternative<ReportOptions>(job.options)) return {};
  if (const auto* split = std::get_if<SplitOptions>(&job.options)) {
    if (split->folder.empty()) return {};
    std::filesystem::path folder;
    std::u16string message;
    if (!Resolve(fs, PathFromUtf16(split->folder), &folder, &message)) return message;
    // A missing folder fails the first output file at once, with its name.
    if (!fs.Stat(folder).exists) return {};
    return CheckFolder(fs, folder);
  }
  const std::u16string& target = job.another_dest ? job.destination : job.source;
  if (target.empty()) return {};
  return CheckTarget(fs, PathFromUtf16(target));
}

}  // namespace plk

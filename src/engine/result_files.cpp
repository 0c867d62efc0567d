#include "engine/result_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <variant>
#include <vector>

#include "app/file_settings_store.h"
#include "app/replace_file.h"
#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "engine/folders.h"
#include "engine/job.h"
#include "engine/stale_temp_files.h"
#include "lists/list_file.h"

namespace plk {
namespace {

// Gives the temporary file at `temp` a kept result's name in its own folder,
// never replacing a file of that name. Returns the new path, or `temp` when
// it could not be renamed (the file then stays where it is).
std::filesystem::path MoveToKeptName(const std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::filesystem::path kept = temp.parent_path() / PathFromUtf16(MakeKeptResultName());
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      return kept;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without RENAME_NOREPLACE: a new link never replaces
    // either.
    if (::link(temp.c_str(), kept.c_str()) == 0) {
      ::unlink(temp.c_str());
      return kept;
    }
    if (errno != EEXIST) break;
  }
  return temp;
}

}  // namespace

bool ResultFiles::OpenSource(CStdioFileEx& file, std::uint64_t& total) {
  job_.SetStatus(ids::kLoadingSourceFile);
  job_.Log(ids::kProcessingSourceFile, job_request_.source);
  if (!file.Open(job_request_.source,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    job_.LogFailure(file.error(), ids::kCannotOpenSourceFile, job_request_.source);
    return false;
  }
  NoteListRead(job_request_.source);
  const std::int64_t length = file.GetLength();
  total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  file.Seek(0, CStdioFileEx::begin);
  if (total == 0) {
    file.Close();
    job_.Log(ids::kEmptySourceFile, job_request_.source);
    return false;
  }
  // A file whose only content is a byte-order mark has no first line.
  std::u16string first_line;
  const bool readable = file.ReadLine(first_line);
  file.Seek(0, CStdioFileEx::begin);
  if (!readable) file.Close();
  return readable;
}

bool ResultFiles::MakeTempPath(std::u16string& path) {
  const std::u16string folder = TempFolder();
  path = folder.empty() ? std::u16string() : folder + MakeTempFileName();
  return !path.empty();
}

bool ResultFiles::CreateTempFile(std::u16string& path, CStdioFileEx& file, bool tell) {
  // A fresh random name, created exclusively: on a shared temporary folder a
  // name that already exists (or a planted symbolic link) is never used.
  for (int attempt = 0; attempt < 32; ++attempt) {
    if (!MakeTempPath(path)) break;
    if (file.Open(path, CStdioFileEx::modeCreateExclusive | CStdioFileEx::modeWrite |
                            CStdioFileEx::typeText)) {
      // The file is this job's until the commit: its lock tells every
      // clean-up so.
      TempFileLock lock;
      if (const int rc = lock.Take(PathFromUtf16(path)); rc != 0) {
        file.Close();
        if (rc == ENOENT) continue;  // a clean-up took it first: another name
        fs_.Remove(PathFromUtf16(path));
        break;
      }
      locks_.emplace_back(path, std::move(lock));
      file.Seek(0, CStdioFileEx::end);
      if (tell) job_.Log(ids::kTempFileCreated);
      return true;
    }
    // Only a name that is taken (a file, or a link planted there) is worth
    // another try; any other error would repeat.
    if (file.error() != EEXIST && file.error() != ELOOP) break;
  }
  job_.LogFailure(file.error(), ids::kCannotCreateTempFile, path);
  return false;
}

bool ResultFiles::FinishOutputFile(CStdioFileEx& file) {
  // The code page is kept as chosen, but what it could not hold is told.
  const EncodedLines encoded = file.encoded();
  if (encoded.replaced > 0) {
    job_.Log(ids::kCharactersReplaced, static_cast<std::int64_t>(encoded.replaced),
             Utf8ToUtf16(file.codec().name()), static_cast<std::int64_t>(encoded.first_replaced));
  }
  if (file.Close()) return true;
  job_.LogFailure(file.error(), ids::kCannotWriteFile, file.path());
  return false;
}

bool ResultFiles::CheckInputFile(const CStdioFileEx& file) {
  if (!file.failed()) return true;
  job_.LogFailure(file.error(), ids::kCannotReadFile, file.path());
  return false;
}

ResultFiles::~ResultFiles() { RemoveUncommitted(); }

void ResultFiles::RemoveUncommitted() {
  for (const auto& [path, lock] : locks_) fs_.Remove(PathFromUtf16(path));
  locks_.clear();
}

bool ResultFiles::CommitResult(bool move, bool delete_temp, const std::u16string& temp_path) {
  // A job that ran out of memory made its result without some of its work.
  if (job_.stop_requested() || job_.out_of_memory()) {
    move = false;
  } else if (move) {
    const std::u16string& target =
        job_request_.another_dest ? job_request_.destination : job_request_.source;
    job_.Log(ids::kMovingTempFile, target);
    if (const int rc = ReplaceFile(fs_, PathFromUtf16(temp_path), PathFromUtf16(target)); rc != 0) {
      job_.LogFailure(rc, ids::kCannotMoveTempFile, target);
      LogKeptResult(temp_path);
      move = false;
      delete_temp = false;
    }
  }
  if (!temp_path.empty() && delete_temp) fs_.Remove(PathFromUtf16(temp_path));
  ReleaseLock(temp_path);
  job_.SetStatus(ids::kCleanup);
  return move;
}

bool ResultFiles::KeepResult(const std::u16string& temp_path) {
  if (job_.stop_requested() || job_.out_of_memory()) {
    fs_.Remove(PathFromUtf16(temp_path));
  } else {
    LogKeptResult(temp_path);
  }
  ReleaseLock(temp_path);
  job_.SetStatus(ids::kCleanup);
  return false;
}

void ResultFiles::LogKeptResult(const std::u16string& temp_path) {
  // The user's only copy of the results: a name of its own, which no later
  // clean-up of temporary files takes for one of its own, and the log says
  // where it is.
  const std::filesystem::path kept = MoveToKeptName(PathFromUtf16(temp_path));
  job_.Log(ids::kResultsKeptIn, PathToUtf16(kept));
}

void ResultFiles::ReleaseLock(const std::u16string& temp_path) {
  for (auto it = locks_.begin(); it != locks_.end(); ++it) {
    if (it->first == temp_path) {
      locks_.erase(it);
      return;
    }
  }
}

void ResultFiles::NoteListRead(const std::u16string& path) {
  for (const ListStamp& stamp : read_lists_) {
    if (stamp.path == path) return;  // the first read is the one to compare with
  }
  read_lists_.push_back({path, fs_.Stat(PathFromUtf16(path))});
}

bool ResultFiles::ListsUnchanged() {
  for (const ListStamp& stamp : read_lists_) {
    if (!SameFileVersion(stamp.status, fs_.Stat(PathFromUtf16(stamp.path)))) {
      job_.Log(ids::kFileChanged, stamp.path);
      return false;
    }
  }
  return true;
}

void ResultFiles::RemoveStaleTempFiles() {
  // Where temporary files are made: results in the temporary folder; copies
  // across file systems beside the destination; caches beside every list
  // read; default domain lists in the data folder; the settings file in its
  // folder; split parts in the output folder. (The mail-domain cache's folder
  // is cleaned by the filter that uses it.)
  std::vector<std::filesystem::path> folders;
  const auto add = [&folders](const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::path normal = std::filesystem::weakly_canonical(folder, ec);
    if (ec) normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    for (const auto& known : folders) {
      if (known == normal) return;
    }
    folders.push_back(std::move(normal));
  };
  add(PathFromUtf16(TempFolder()));
  add(PathFromUtf16(ProgramDataFolder()));
  // The settings file is written through a temporary file beside it.
  add(FileSettingsStore::DefaultPath().parent_path());
  // Beside the job's lists: copies across file systems, caches and placed
  // domain lists are made there.
  std::vector<std::u16string> lists = {job_request_.source, job_request_.destination};
  if (const auto* concat = std::get_if<ConcatOptions>(&job_request_.options))
    lists.push_back(concat->second);
  if (const auto* exclude = std::get_if<ExcludeOptions>(&job_request_.options)) {
    lists.push_back(exclude->exclude);
  }
  if (const auto* rich = std::get_if<RichOptions>(&job_request_.options))
    lists.push_back(rich->donor);
  for (const auto& path : lists) {
    if (!path.empty()) add(PathFromUtf16(path).parent_path());
  }
  // Split writes its parts as temporary files in its output folder.
  if (const auto* split = std::get_if<SplitOptions>(&job_request_.options)) {
    add(PathFromUtf16(split->folder));
  }
  for (const auto& folder : folders) {
    for (const auto& removed : plk::RemoveStaleTempFiles(folder)) {
      job_.LogDetail(ids::kStaleTempFileRemoved, PathToUtf16(removed));
    }
  }
}

}  // namespace plk

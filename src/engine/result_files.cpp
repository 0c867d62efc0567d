// The source pass and the temporary result file of CProcessingThread.
#include <cerrno>

#include "app/text.h"
#include "engine/folders.h"
#include "engine/list_file.h"
#include "engine/processing_thread.h"
#include "engine/replace_file.h"

namespace plk {

bool CProcessingThread::OpenSource(CStdioFileEx& file, std::uint64_t& total) {
  SetStatus(ids::kLoadingSourceFile);
  Log(ids::kProcessingSourceFile, source_path_);
  if (!file.Open(source_path_,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    Log(ids::kCannotOpenSourceFile, source_path_);
    return false;
  }
  const std::int64_t length = file.GetLength();
  total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  file.Seek(0, CStdioFileEx::begin);
  if (total == 0) {
    file.Close();
    Log(ids::kEmptySourceFile, source_path_);
    return false;
  }
  // A file whose only content is a byte-order mark has no first line.
  std::u16string first_line;
  const bool readable = file.ReadLine(first_line);
  file.Seek(0, CStdioFileEx::begin);
  if (!readable) file.Close();
  return readable;
}

bool CProcessingThread::MakeTempPath(std::u16string& path) {
  const std::u16string folder = GetFolderPath(kFolderTemp);
  path = folder.empty() ? std::u16string() : folder + MakeUniqueName();
  return !path.empty();
}

bool CProcessingThread::CreateTempFile(std::u16string& path, CStdioFileEx& file) {
  // A fresh random name, created exclusively: on a shared temporary folder a
  // name that already exists (or a planted symbolic link) is never used.
  for (int attempt = 0; attempt < 32; ++attempt) {
    if (!MakeTempPath(path)) break;
    if (file.Open(path, CStdioFileEx::modeCreateExclusive | CStdioFileEx::modeWrite |
                            CStdioFileEx::typeText)) {
      file.Seek(0, CStdioFileEx::end);
      Log(ids::kTempFileCreated);
      return true;
    }
    // Only a name that is taken (a file, or a link planted there) is worth
    // another try; any other error would repeat.
    if (file.error() != EEXIST && file.error() != ELOOP) break;
  }
  Log(ids::kCannotCreateTempFile, path);
  return false;
}

bool CProcessingThread::FinishOutputFile(CStdioFileEx& file) {
  if (file.Close()) return true;
  Log(ids::kCannotWriteFile, file.path());
  return false;
}

bool CProcessingThread::CheckInputFile(const CStdioFileEx& file) {
  if (!file.failed()) return true;
  Log(ids::kCannotReadFile, file.path());
  return false;
}

bool CProcessingThread::CommitResult(bool move, bool delete_temp, const std::u16string& temp_path) {
  if (stop_requested()) {
    move = false;
  } else if (move) {
    const std::u16string& target = spec_.another_dest ? spec_.destination : spec_.source;
    Log(ids::kMovingTempFile, target);
    if (ReplaceFile(*fs_, PathFromUtf16(temp_path), PathFromUtf16(target)) != 0) {
      Log(ids::kCannotMoveTempFile, target);
      // The user's only copy of the results: say where it is.
      Log(ids::kResultsKeptIn, temp_path);
      move = false;
      delete_temp = false;
    }
  }
  if (!temp_path.empty() && delete_temp) fs_->Remove(PathFromUtf16(temp_path));
  SetStatus(ids::kCleanup);
  ClearRecords();
  return move;
}

}  // namespace plk

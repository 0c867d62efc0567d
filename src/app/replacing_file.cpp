/*
 * Takes one temporary file from its creation through the writes to the move over its target.
 * Create opens and locks it, Write appends to it, and Commit syncs, closes and moves it. The
 * handle, the path and the lock are given up together, in Commit or in Abandon. Once error_ is
 * set, Write returns it at once and Commit skips the move.
 */
#include "app/replacing_file.h"

#include <fcntl.h>

#include <cerrno>

#include "app/temp_file_name.h"
#include "app/text.h"

namespace plk {
namespace {

constexpr int kNameAttempts = 32;

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

int ReplacingFile::Create(const std::filesystem::path& target) {
  Abandon();
  error_ = 0;
  // A path such as "dir/" has no file name, so it is refused before anything is created.
  if (target.empty() || !target.has_filename()) return error_ = ENOENT;
  target_ = target;
  const std::filesystem::path folder = target.parent_path();
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::filesystem::path temp =
        folder / PathFromUtf16(MakeTempFileName(TempFileVisibility::kHidden));
    file_ = fs_.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
    if (file_) {
      temp_ = temp;
      // Held until the file is moved or removed: no clean-up takes it.
      error = lock_.Take(temp);
      if (error == 0) return 0;
      Abandon();
      if (error == ENOENT) continue;  // a clean-up took it first: another name
      break;
    }
    if (error != EEXIST) break;  // another name would fail the same way
  }
  return error_ = error;
}

int ReplacingFile::Write(const void* data, std::size_t size) {
  if (error_ != 0) return error_;
  if (!file_) return error_ = EBADF;
  return error_ = file_->WriteAll(data, size);
}

int ReplacingFile::Commit(const ReplaceOptions& options) {
  if (!file_) return error_ != 0 ? error_ : EBADF;
  int rc = error_;
  if (rc == 0) rc = file_->Sync();
  // Closed even after a failed write or sync; its own error counts only when nothing failed
  // earlier.
  const int close_rc = file_->Close();
  file_.reset();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = ReplaceFile(fs_, temp_, target_, options);
  if (rc != 0) {
    fs_.Remove(temp_);  // ReplaceFile leaves it where it was on failure
    error_ = rc;
  }
  // Released only after the move or the removal, so the temporary file is never left unlocked in
  // between.
  lock_.Release();
  temp_.clear();
  return rc;
}

void ReplacingFile::Abandon() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
  if (!temp_.empty()) fs_.Remove(temp_);
  lock_.Release();
  temp_.clear();
}

int WriteFileReplacing(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes,
                       const ReplaceOptions& options) {
  ReplacingFile file(fs);
  if (const int rc = file.Create(target); rc != 0) return rc;
  if (const int rc = file.Write(bytes.data(), bytes.size()); rc != 0) return rc;
  return file.Commit(options);
}

}  // namespace plk

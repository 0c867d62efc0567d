/*
 * One buffer serves both directions: while appending, buffered_ counts the bytes waiting to be
 * written, and while reading it counts the bytes of the last refill, which read_at_ walks through.
 * The calls run Create, Append, StartReading, Read; StartReading may be repeated to read the
 * records again from the first. Failures in these calls go through Fail, which keeps the first one
 * in error_. Remove does not look at error_, so the file also goes after a failure.
 */
#include "lists/spill_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/temp_file_name.h"
#include "app/text.h"
#include "app/user_folders.h"

namespace plk {

// Both minimums of 1 prevent a division by zero and an empty buffer. The buffer holds whole
// records: with 24-byte records and 1048576 bytes it takes 43690 records, 1048560 bytes.
// record_size_ must stay declared before buffer_records_, which is computed from it.
SpillFile::SpillFile(FileSystem& fs, std::size_t record_size, std::size_t buffer_bytes)
    : fs_(fs),
      record_size_(std::max<std::size_t>(record_size, 1)),
      buffer_records_(std::max<std::size_t>(buffer_bytes / record_size_, 1)) {}

SpillFile::~SpillFile() { Remove(); }

// Returns the first error, which may not be the one passed in. A failure reported with code 0
// becomes EIO, so that it cannot pass for success.
int SpillFile::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return error_;
}

int SpillFile::Create() {
  if (error_ != 0) return error_;
  if (file_ != nullptr) return Fail(EBADF);
  const std::u16string folder = TempFolder();
  if (folder.empty()) return Fail(ENOENT);
  // A fresh random name, created exclusively: on a shared temporary folder a
  // name that is taken (a file, or a link planted there) is never used.
  int error = EEXIST;
  // Only a taken name or a link leads to another try; an error such as EACCES ends the loop at
  // once and is reported below.
  for (int attempt = 0; attempt < 32 && (error == EEXIST || error == ELOOP); ++attempt) {
    const std::u16string path = folder + MakeTempFileName();
    error = 0;
    std::unique_ptr<FileHandle> file =
        fs_.Open(PathFromUtf16(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
    if (file == nullptr) {
      if (error == 0) error = EIO;
      continue;
    }
    const int locked = lock_.Take(PathFromUtf16(path));
    if (locked != 0) {
      file->Close();
      // A clean-up took the file between its creation and the lock: the
      // name is no longer ours, so it is not removed here.
      if (locked == ENOENT) {
        error = EEXIST;
        continue;
      }
      fs_.Remove(PathFromUtf16(path));
      return Fail(locked);
    }
    // The members are set only once the lock is held, so after a failed Create() file_ is still
    // null and Remove() has nothing to do.
    file_ = std::move(file);
    path_ = path;
    buffer_.resize(buffer_records_ * record_size_);
    return 0;
  }
  return Fail(error);
}

int SpillFile::FlushBuffer() {
  if (buffered_ == 0) return 0;
  const int rc = file_->WriteAll(buffer_.data(), buffered_);
  // The bytes are dropped even when the write failed; error_ then stops the later calls.
  buffered_ = 0;
  return rc == 0 ? 0 : Fail(rc);
}

int SpillFile::Append(const void* records, std::size_t count) {
  if (error_ != 0) return error_;
  if (file_ == nullptr || reading_) return Fail(EBADF);
  const auto* from = static_cast<const unsigned char*>(records);
  std::size_t bytes = count * record_size_;
  while (bytes > 0) {
    const std::size_t n = std::min(bytes, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, from, n);
    buffered_ += n;
    from += n;
    bytes -= n;
    // Flushing as soon as the buffer is full keeps room for at least one byte at the top of the
    // loop; otherwise n would be 0 and the loop would not end.
    if (buffered_ == buffer_.size() && FlushBuffer() != 0) return error_;
  }
  record_count_ += count;
  return 0;
}

int SpillFile::StartReading() {
  if (error_ != 0) return error_;
  if (file_ == nullptr) return Fail(EBADF);
  // Only while appending: once reading, buffered_ counts bytes that came from the file, and
  // flushing would write them a second time.
  if (!reading_ && FlushBuffer() != 0) return error_;
  int error = 0;
  if (file_->Seek(0, SEEK_SET, &error) != 0) return Fail(error);
  reading_ = true;
  buffered_ = 0;
  read_at_ = 0;
  records_read_ = 0;
  return 0;
}

int SpillFile::Read(void* records, std::size_t max_count, std::size_t* count) {
  *count = 0;
  if (error_ != 0) return error_;
  if (file_ == nullptr || !reading_) return Fail(EBADF);
  auto* to = static_cast<unsigned char*>(records);
  const std::uint64_t left = record_count_ - records_read_;
  // Clamping to the records left makes the end a normal result, count 0 and return 0, without
  // touching the file.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(max_count, left));
  std::size_t bytes = wanted * record_size_;
  while (bytes > 0) {
    if (read_at_ == buffered_) {
      // Refill with whole blocks; the file holds exactly the records
      // appended, so a short file is damage.
      read_at_ = 0;
      buffered_ = 0;
      while (buffered_ < buffer_.size()) {
        int error = 0;
        const long got =
            file_->Read(buffer_.data() + buffered_, buffer_.size() - buffered_, &error);
        if (got < 0) {
          if (error == EINTR) continue;
          return Fail(error);
        }
        if (got == 0) break;
        buffered_ += static_cast<std::size_t>(got);
      }
      // Records are still owed but the file gave nothing. A partly filled block is handed out
      // first, and the refill after it ends here.
      if (buffered_ == 0) return Fail(EIO);
    }
    const std::size_t n = std::min(bytes, buffered_ - read_at_);
    std::memcpy(to, buffer_.data() + read_at_, n);
    read_at_ += n;
    to += n;
    bytes -= n;
  }
  records_read_ += wanted;
  *count = wanted;
  return 0;
}

int SpillFile::Remove() {
  if (file_ == nullptr) return 0;
  file_->Close();
  file_.reset();
  // The lock is released only after the name is removed, so the file stays locked for as long as
  // it can be found.
  const int rc = fs_.Remove(PathFromUtf16(path_));
  lock_.Release();
  buffer_.clear();
  buffer_.shrink_to_fit();
  buffered_ = 0;
  return rc;
}

}  // namespace plk

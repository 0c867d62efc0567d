// SpillFile: a program temporary file (app/temp_file_name.h) in the temporary
// folder ($TMPDIR, app/user_folders.h) that a job's external path writes
// fixed-size records to and reads back in order, when its tables would not
// fit its memory budget.
//
// Create() makes the file exclusively under a fresh name, readable by its
// owner only, and takes its lock (app/temp_file_lock.h) so that the stale-file
// clean-up of a later run removes it when this process is killed. Append()
// buffers records and writes them in large blocks; StartReading() writes what
// is buffered and goes back to the first record; Read() gives the records in
// the order they were appended. Remove() - and the destructor, on every end
// of a job - closes and removes the file. Every byte goes through the
// FileSystem given, so a test's faulty file system can fail any write.
//
// Errors are values: each call returns 0 or an errno value (ENOSPC for a full
// folder), and the first error sticks - later calls return it and do
// nothing - so that a caller may check once at the end of a phase.
//
// Ownership: owns its file and buffer; borrows the FileSystem. Thread-safety:
// one object belongs to one thread at a time; different objects may be used
// from any threads.
#ifndef PLK_LISTS_SPILL_FILE_H_
#define PLK_LISTS_SPILL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/file_system.h"
#include "app/temp_file_lock.h"

namespace plk {

class SpillFile {
 public:
  // Records of `record_size` bytes (at least 1), written and read in blocks
  // of about `buffer_bytes`.
  SpillFile(FileSystem& fs, std::size_t record_size, std::size_t buffer_bytes = 1 << 20);
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Creates the file in the temporary folder; 0 or an errno value.
  int Create();
  // Appends `count` records from `records`; 0 or an errno value.
  int Append(const void* records, std::size_t count = 1);
  // Writes what is buffered and makes the next Read start at the first
  // record; 0 or an errno value. Appending after it is an error (EBADF).
  int StartReading();
  // Reads up to `max_count` records into `records` and stores how many in
  // `*count` (0 at the end); 0 or an errno value (EIO for a file shorter
  // than the records appended).
  int Read(void* records, std::size_t max_count, std::size_t* count);
  // Closes and removes the file (nothing when there is none); 0 or the
  // errno value of the removal.
  int Remove();

  // The path of the file (UTF-16, as the program's messages name paths);
  // empty before Create().
  const std::u16string& path() const { return path_; }
  std::uint64_t record_count() const { return record_count_; }
  std::size_t record_size() const { return record_size_; }
  // The first error, or 0.
  int error() const { return error_; }

 private:
  int Fail(int error);
  int FlushBuffer();

  FileSystem& fs_;
  const std::size_t record_size_;
  const std::size_t buffer_records_;
  std::u16string path_;
  std::unique_ptr<FileHandle> file_;
  TempFileLock lock_;
  std::vector<unsigned char> buffer_;
  std::size_t buffered_ = 0;  // bytes in buffer_ (written, or read and not given)
  std::size_t read_at_ = 0;   // the next byte of buffer_ to give
  std::uint64_t record_count_ = 0;
  std::uint64_t records_read_ = 0;
  bool reading_ = false;
  int error_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_SPILL_FILE_H_

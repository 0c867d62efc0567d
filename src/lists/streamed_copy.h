// StreamedCopy: reads a list that comes from a pipe or a device and writes
// every byte it reads, as it reads it, to the list's temporary copy (see
// engine/streamed_lists.h). As a FileHandle it can be read by the list loader's
// chunk source, so that a list is parsed while it is still arriving: when the
// reading reaches the end, the copy is complete. CopyRest() copies what is
// left without parsing it.
//
// A read waits for data, but never for long without looking at the job's
// stop flag: a stop ends it at once, as a failed read. A failed read or
// write is remembered, not logged, because Read() runs on whichever thread
// reads the chunks; LogFault() logs it on the job's thread.
//
// Ownership: owns the descriptor of the pipe or device and the handle of the
// copy, and closes both when it goes; borrows the job. Thread-safety: one
// thread at a time.
#ifndef PLK_LISTS_STREAMED_COPY_H_
#define PLK_LISTS_STREAMED_COPY_H_

#include <memory>
#include <string>

#include "app/file_system.h"

namespace plk {

class ListJob;

class StreamedCopy : public FileHandle {
 public:
  // `fd`: the list, opened without blocking (O_NONBLOCK); `copy`: its copy,
  // empty and opened for writing at `copy_path`.
  StreamedCopy(ListJob& job, std::u16string path, int fd, std::unique_ptr<FileHandle> copy,
               std::u16string copy_path);
  ~StreamedCopy() override;
  StreamedCopy(const StreamedCopy&) = delete;
  StreamedCopy& operator=(const StreamedCopy&) = delete;

  // Fills `buffer` with up to `size` bytes of the list (fewer only at its
  // end), after writing them to the copy. 0 at the end; -1 with *error set
  // when the list cannot be read, the copy cannot be written, or the job is
  // stopped (ECANCELED).
  long Read(void* buffer, std::size_t size, int* error) override;
  // Copies the rest of the list and closes the copy; false when it cannot
  // (the message logged) or when the job is stopped meanwhile.
  bool CopyRest();
  // Closes the copy once the list has been read to its end; false, with the
  // message logged, when the copy cannot be completed.
  bool Finish();
  // Logs why the reading failed, once; nothing after a stop or when nothing
  // failed.
  void LogFault();
  bool failed() const { return fault_ != Fault::kNone; }

  // Not for reading: the copy is written only through Read.
  int WriteAll(const void*, std::size_t) override { return EBADF; }
  std::int64_t Seek(std::int64_t, int, int* error) override;
  FileStatus Stat() override { return copy_ ? copy_->Stat() : FileStatus{}; }
  int Sync() override { return 0; }
  int SetMode(mode_t) override { return EBADF; }
  int SetOwner(uid_t, gid_t) override { return EBADF; }
  int Close() override;

 private:
  enum class Fault { kNone, kStopped, kRead, kWrite };

  ListJob& job_;
  std::u16string path_;
  int fd_;
  std::unique_ptr<FileHandle> copy_;
  std::u16string copy_path_;
  Fault fault_ = Fault::kNone;
  bool logged_ = false;
};

}  // namespace plk

#endif  // PLK_LISTS_STREAMED_COPY_H_

#include "lists/streamed_copy.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/string_table.h"
#include "lists/list_job.h"

namespace plk {
namespace {

constexpr std::size_t kCopyBufferSize = 1 << 20;
// How long one wait for data may last before the stop flag is looked at again.
constexpr int kPollMilliseconds = 100;

}  // namespace

StreamedCopy::StreamedCopy(ListJob& job, std::u16string path, int fd,
                           std::unique_ptr<FileHandle> copy, std::u16string copy_path)
    : job_(job),
      path_(std::move(path)),
      fd_(fd),
      copy_(std::move(copy)),
      copy_path_(std::move(copy_path)) {}

StreamedCopy::~StreamedCopy() { Close(); }

long StreamedCopy::Read(void* buffer, std::size_t size, int* error) {
  if (fault_ != Fault::kNone || fd_ < 0) {
    *error = fault_ == Fault::kStopped ? ECANCELED : EIO;
    return -1;
  }
  char* out = static_cast<char*>(buffer);
  std::size_t have = 0;
  bool at_end = false;
  // A pipe gives its bytes in small pieces: gather the whole buffer, so that
  // the reader and the copy see few large blocks.
  while (have < size) {
    if (job_.stop_requested()) {
      fault_ = Fault::kStopped;
      *error = ECANCELED;
      return -1;
    }
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) {
      fault_ = Fault::kRead;
      *error = errno;
      return -1;
    }
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd_, out + have, size - have);
    if (n == 0) {  // the end: no writer is left, or the end of a file
      at_end = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fault_ = Fault::kRead;
      *error = errno;
      return -1;
    }
    have += static_cast<std::size_t>(n);
  }
  if (have > 0) {
    const int written = copy_->WriteAll(out, have);
    if (written != 0) {
      fault_ = Fault::kWrite;
      *error = written;
      return -1;
    }
  }
  if (at_end && have == 0) return 0;
  return static_cast<long>(have);
}

bool StreamedCopy::CopyRest() {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    int error = 0;
    const long n = Read(buffer.data(), buffer.size(), &error);
    if (n == 0) break;
    if (n < 0) {
      LogFault();
      return false;
    }
  }
  return Finish();
}

bool StreamedCopy::Finish() {
  if (fault_ != Fault::kNone) return false;
  if (copy_ && copy_->Close() != 0) {
    fault_ = Fault::kWrite;
    LogFault();
    return false;
  }
  return true;
}

void StreamedCopy::LogFault() {
  if (logged_) return;
  logged_ = true;
  if (fault_ == Fault::kRead) job_.Log(ids::kCannotReadFile, path_);
  if (fault_ == Fault::kWrite) job_.Log(ids::kCannotWriteFile, copy_path_);
}

std::int64_t StreamedCopy::Seek(std::int64_t, int, int* error) {
  *error = ESPIPE;
  return -1;
}

int StreamedCopy::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return copy_ ? copy_->Close() : 0;
}

}  // namespace plk

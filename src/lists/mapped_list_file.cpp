/*
 * Opens a list file, maps it read-only and cuts single lines out of the mapping by byte offset.
 * Open fixes the encoding and the line-end style from the first bytes, and every later read relies
 * on those two flags. Mapped bytes are read only through the guarded helpers, because the file can
 * shrink after its size was taken. Grow extends the same mapping through the descriptor, which
 * therefore stays open until Close.
 */
#include "lists/mapped_list_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/text.h"
#include "lists/guarded_memory.h"
#include "lists/line_end.h"
#include "lists/list_file.h"

namespace plk {

MappedListFile::~MappedListFile() { Close(); }

bool MappedListFile::Open(const std::u16string& path, std::shared_ptr<const TextCodec> codec) {
  Close();
  codec_ = codec ? std::move(codec) : LocaleCodec();
  error_ = 0;
  fd_ = ::open(PathFromUtf16(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    // Saved before Close, whose own system calls may overwrite errno; Close leaves error_ alone.
    error_ = errno;
    Close();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    Close();
    return false;
  }
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap rejects a length of zero, so an empty file stays open with data_ null and every read
  // returns false.
  if (size_ > 0) {
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
      error_ = errno;
      Close();
      return false;
    }
    data_ = static_cast<const char*>(map);
    unsigned char mark[2] = {0, 0};
    unicode_ = size_ >= 2 && GuardedCopy(mark, data_, 2) && mark[0] == 0xFF && mark[1] == 0xFE;
    // A CR list is told by its first bytes, as CStdioFileEx tells it.
    std::string start(std::min(size_, kLineEndSniffBytes), '\0');
    cr_list_ = GuardedCopy(start.data(), data_, start.size()) && IsCrList(start, unicode_);
  }
  return true;
}

bool MappedListFile::Grow() {
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  // A file that shrank also ends here, and the mapping keeps its old length.
  if (size <= size_) return true;
  // The encoding and the line ends were told from the first bytes, which an
  // empty file did not have.
  if (data_ == nullptr) return false;
  // On failure mremap leaves the old mapping in place, so data_ and size_ change only after
  // success and still match for munmap.
  void* map = ::mremap(const_cast<char*>(data_), size_, size, MREMAP_MAYMOVE);
  if (map == MAP_FAILED) return false;
  data_ = static_cast<const char*>(map);
  size_ = size;
  return true;
}

void MappedListFile::Close() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unicode_ = false;
  cr_list_ = false;
}

bool MappedListFile::ReadLineAt(std::int64_t position, std::u16string& text,
                                std::string& bytes) const {
  if (!ReadLineBytesAt(position, bytes)) return false;
  DecodeListLine(bytes.data(), bytes.size(), unicode_, *codec_, text);
  return true;
}

bool MappedListFile::ReadLineBytesAt(std::int64_t position, std::string& bytes) const {
  if (data_ == nullptr || position < 0 || static_cast<std::size_t>(position) >= size_) {
    return false;
  }
  std::size_t start = static_cast<std::size_t>(position);
  // Only offset 0 can hold a byte-order mark; it is skipped, and a file with nothing after it has
  // no line.
  if (start == 0) {
    unsigned char head[3] = {0, 0, 0};
    const std::size_t have = std::min<std::size_t>(3, size_);
    if (!GuardedCopy(head, data_, have)) return false;
    start = ByteOrderMarkLength(head, have, unicode_, *codec_);
    if (start >= size_) return false;
  }
  std::size_t length = 0;
  if (!GuardedFindLineEnd(data_ + start, data_ + size_, unicode_, &length,
                          LineBreakByte(cr_list_))) {
    return false;
  }
  // An empty line gives length 0 and still succeeds, with bytes empty.
  bytes.resize(length);
  return GuardedCopy(bytes.data(), data_ + start, length);
}

void MappedListFile::ReleasePages() {
  if (data_ != nullptr) ::madvise(const_cast<char*>(data_), size_, MADV_DONTNEED);
}

}  // namespace plk

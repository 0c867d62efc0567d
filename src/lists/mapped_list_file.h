// MappedListFile: reads the lines of a list by their byte position, through a
// read-only memory map, so that jumping to any line costs no system call.
// Used where a job needs a line again that it read earlier (confirming that
// two addresses with the same key are the same address; writing a sorted
// list). The text stays in the page cache, not in the program's memory.
//
// Lines decode exactly as CStdioFileEx reads them (same encoding detection,
// byte-order mark at offset 0, line end rules). A position outside the file,
// or a file that shrank under the mapping, makes ReadLineAt return false;
// nothing crashes. One object belongs to one thread, except the const reads
// (the ReadLineAt that takes its own scratch buffer, ReadLineBytesAt):
// several threads may call those at once, each with its own buffers, while no
// other member runs but ReleasePages (the mapping is read-only: a page let go
// is read again from the page cache).
#ifndef PLK_LISTS_MAPPED_LIST_FILE_H_
#define PLK_LISTS_MAPPED_LIST_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "lists/code_page.h"

namespace plk {

class MappedListFile {
 public:
  MappedListFile() = default;
  ~MappedListFile();
  MappedListFile(const MappedListFile&) = delete;
  MappedListFile& operator=(const MappedListFile&) = delete;

  // Maps the file; false when it cannot be opened or mapped (error() tells
  // why). An empty file opens with no lines.
  bool Open(const std::u16string& path, std::shared_ptr<const TextCodec> codec);
  // Maps the bytes the file has gained since it was opened (a list that is
  // still being written, whose lines so far are read again meanwhile). The
  // mapping may move: no pointer from data() may be kept across it. False,
  // with the mapping as it was, when it cannot be extended.
  bool Grow();
  // The errno of the last failed Open; 0 after a successful one.
  int error() const { return error_; }
  void Close();
  bool is_open() const { return fd_ >= 0; }

  // Reads the line that begins at byte `position` into `text`.
  bool ReadLineAt(std::int64_t position, std::u16string& text) {
    return ReadLineAt(position, text, bytes_);
  }
  // The same, with `bytes` as the caller's scratch buffer for the raw line.
  bool ReadLineAt(std::int64_t position, std::u16string& text, std::string& bytes) const;
  // Copies the bytes of the line that begins at byte `position` into
  // `bytes`, without its LF (a CR before it stays; in a CR list without its
  // CR), undecoded; what
  // ReadLineAt decodes.
  bool ReadLineBytesAt(std::int64_t position, std::string& bytes) const;

  // Asks the processor to start loading the bytes at `position` (a hint; it
  // never faults).
  void Prefetch(std::int64_t position) const {
    if (data_ != nullptr && position >= 0 && static_cast<std::size_t>(position) < size_) {
      __builtin_prefetch(data_ + position);
    }
  }

  // Drops the mapped pages from this process (they stay in the page cache).
  void ReleasePages();

  std::int64_t size() const { return static_cast<std::int64_t>(size_); }
  // The mapped bytes (null when nothing is mapped), to be read only inside a
  // guarded pass (guarded_memory.h): the file may shrink under the mapping.
  const char* data() const { return data_; }
  bool unicode() const { return unicode_; }
  // Whether the list's lines end at CR (line_end.h).
  bool cr_list() const { return cr_list_; }

 private:
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool unicode_ = false;
  bool cr_list_ = false;  // lines end at CR (line_end.h)
  int error_ = 0;
  std::shared_ptr<const TextCodec> codec_;
  std::string bytes_;
};

}  // namespace plk

#endif  // PLK_LISTS_MAPPED_LIST_FILE_H_

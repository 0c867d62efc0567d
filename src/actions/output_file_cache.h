// OutputFileCache: the split action's output files that stay open between
// lines, so that an unsorted list that goes back and forth between a few
// domains does not close and reopen a file at every line.
//
// At most capacity() files are open; when another one is needed, the one
// used least recently is handed back to the caller to be closed first. A file
// is opened for appending (created when missing, positioned at its end) as
// the split action always opened its files, so the bytes that reach each
// file are the same whether it stayed open or was reopened in between.
//
// The cache owns the open files; the pointers it returns stay valid until
// the file is handed back by TakeLeastRecent or TakeAll. Closing, and
// reporting a failed close, is the caller's (JobContext::
// FinishOutputFile). One cache belongs to one thread.
#ifndef PLK_ACTIONS_OUTPUT_FILE_CACHE_H_
#define PLK_ACTIONS_OUTPUT_FILE_CACHE_H_

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/file_system.h"
#include "lists/code_page.h"
#include "lists/list_file.h"

namespace plk {

class OutputFileCache {
 public:
  // The default bound: 64 files, fewer when the process may open only a few
  // hundred descriptors.
  static std::size_t DefaultCapacity();

  // `codec` and `fs` as for CStdioFileEx; `capacity` at least 1.
  OutputFileCache(std::shared_ptr<const TextCodec> codec, FileSystem* fs, std::size_t capacity);
  OutputFileCache(const OutputFileCache&) = delete;
  OutputFileCache& operator=(const OutputFileCache&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return files_.size(); }
  bool full() const { return files_.size() >= capacity_; }

  // The open file for `path`, now the most recently used; null when it is
  // not open.
  CStdioFileEx* Find(const std::u16string& path);

  // The permission bits of a file the cache creates (before the umask);
  // 0666 unless set.
  void SetCreateMode(mode_t mode) { create_mode_ = mode; }

  // Opens `path` for appending and keeps it as the most recently used. The
  // caller first makes room (TakeLeastRecent) when the cache is full. Null
  // when the file cannot be opened; `error` then holds the errno and, when a
  // link was refused (CStdioFileEx::Open), `refused_link` names it.
  CStdioFileEx* Open(const std::u16string& path, int& error,
                     std::filesystem::path* refused_link = nullptr) {
    return Open(path, path, error, refused_link);
  }
  // The same for the file at `file_path` that stands for `path` (the split's
  // temporary file of a part): Find(path) finds it.
  CStdioFileEx* Open(const std::u16string& path, const std::u16string& file_path, int& error,
                     std::filesystem::path* refused_link = nullptr);

  // The same for a file the caller has opened itself (`handle`, taken over),
  // positioned at its end.
  CStdioFileEx* Adopt(const std::u16string& path, std::unique_ptr<FileHandle> handle,
                      const std::u16string& file_path, int& error);

  // The least recently used open file, handed over to be closed; null when
  // none is open.
  std::unique_ptr<CStdioFileEx> TakeLeastRecent();

  // Every open file, the most recently used first, handed over to be closed.
  std::vector<std::unique_ptr<CStdioFileEx>> TakeAll();

 private:
  struct Entry {
    std::u16string path;
    std::unique_ptr<CStdioFileEx> file;
  };

  std::shared_ptr<const TextCodec> codec_;
  FileSystem* fs_;
  std::size_t capacity_;
  mode_t create_mode_ = 0666;
  // Most recently used first.
  std::list<Entry> files_;
  std::unordered_map<std::u16string, std::list<Entry>::iterator> by_path_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_OUTPUT_FILE_CACHE_H_

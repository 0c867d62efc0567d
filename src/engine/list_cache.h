// The parsed-list cache file: the records of a parsed list, kept beside the
// list as <list path>.plkcache under a header that holds the MD5 digest of the
// list's bytes. Byte layout (little-endian):
//
//   FF, FE FF, 20, header text (32 UTF-16LE units: the digest in lower-case
//   hexadecimal), record count (int32), then per record: line position
//   (int64), address key (uint32), flags (uint32), address span (uint32:
//   offset in the low 16 bits, length in the high 16 bits), and only when the
//   flags hold the name flag (4) the name span (uint32, the same way).
//
// ListCacheReader reads such a file and refuses anything malformed; it never
// trusts a count or a span it has not checked. ListCacheWriter writes the
// file through a ReplacingFile (app/replacing_file.h): a temporary file beside
// the list that takes the cache's place on Commit(), so a half-written cache
// never replaces a good one.
//
// Not thread-safe; one object per use.
#ifndef PLK_ENGINE_LIST_CACHE_H_
#define PLK_ENGINE_LIST_CACHE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "address/address_line.h"
#include "app/file_system.h"
#include "app/replacing_file.h"

namespace plk {

// <list path>.plkcache
std::u16string CachePathFor(const std::u16string& list_path);

class ListCacheReader {
 public:
  explicit ListCacheReader(FileSystem& fs) : fs_(fs) {}
  // False when the file cannot be opened.
  bool Open(const std::u16string& path);
  // Reads the header string; false when it is not a wide string as laid out.
  bool ReadHeader(std::u16string& header);
  // Reads the record count; false when the file cannot hold that many records.
  bool ReadCount(std::int32_t& count);
  // Reads one record; false at a truncated or malformed record.
  bool ReadRecord(AddressLine& record);
  // True when the whole file has been read.
  bool AtEnd();

 private:
  bool Read(void* data, std::size_t size);

  FileSystem& fs_;
  std::unique_ptr<FileHandle> file_;
  std::int64_t size_ = 0;
  std::int64_t consumed_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

class ListCacheWriter {
 public:
  // Destruction abandons an uncommitted file.
  explicit ListCacheWriter(FileSystem& fs) : file_(fs) {}
  // Creates the temporary file beside `path`; false when that is impossible.
  bool Create(const std::u16string& path);
  void WriteHeader(const std::u16string& header);
  void WriteCount(std::int32_t count);
  void WriteRecord(const AddressLine& record);
  // Flushes, syncs and moves the file over the cache (an existing cache keeps
  // its mode, a new one gets 0666 less the umask); false on any failure (the
  // temporary file is removed, the old cache stays).
  bool Commit();
  // Removes the temporary file.
  void Abandon();

 private:
  void Put(const void* data, std::size_t size);
  bool Flush();

  ReplacingFile file_;
  std::vector<unsigned char> buffer_;
};

}  // namespace plk

#endif  // PLK_ENGINE_LIST_CACHE_H_

// The parsed-list cache: the records of a parsed list kept for the next load
// of the same bytes.
//
// ListCache is what the list loader sees: Load() gives back the records of a
// list whose digest matches, after every check a cache must pass; Save()
// stores them. FileListCache is the program's cache: a file beside the list,
// <list path>.plkcache, under a header that holds the MD5 digest of the
// list's bytes. Byte layout (little-endian):
//
//   FF, FE FF, 20, header text (32 UTF-16LE units: the digest in lower-case
//   hexadecimal; the list loader turns every bit of the digest's first byte
//   for a list whose lines end in CR alone), record count (int32), then per record: line position
//   (int64), address key (uint32), flags (uint32), address span (uint32:
//   offset in the low 16 bits, length in the high 16 bits), and only when the
//   flags hold the name flag (4) the name span (uint32, the same way); last,
//   after the records, the checksum: the CRC-32 (uint32) of every byte of
//   the file before it.
//
// A cache is only an aid: a damaged one must never change a result. So a
// cache whose digest matches is still checked before it is used: its
// checksum, and every record against the list itself (each position is
// where a line begins, each span lies inside its line). A cache that is
// there but fails a check is reported ("The cache '%s' is damaged and is
// rebuilt") and not used; the loader then parses the list again and writes
// a new one. A cache made for other bytes (another digest) is silently
// replaced, as the list has changed.
//
// ListCacheReader reads such a file and refuses anything malformed; it never
// trusts a count or a span it has not checked, and it takes the checksum of
// the bytes as it reads them (no second pass). ListCacheWriter writes the
// file through a ReplacingFile (app/replacing_file.h): a temporary file beside
// the list that takes the cache's place on Commit(), so a half-written cache
// never replaces a good one.
//
// FileListCache can also read a cache ahead (ReadAhead) while the list's
// digest is still being taken, and decide once it is known (FinishLoad),
// with the same reports and the same result as Load.
//
// Not thread-safe; one object per use.
#ifndef PLK_LISTS_LIST_CACHE_H_
#define PLK_LISTS_LIST_CACHE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "address/address_line.h"
#include "app/file_system.h"
#include "app/replacing_file.h"
#include "lists/huge_page_allocator.h"
#include "lists/packed_address_line.h"

namespace plk {

class ListJob;
class MappedListFile;

// The records of a list, in file order, packed (packed_address_line.h).
using RecordList = std::vector<PackedAddressLine, HugePageAllocator<PackedAddressLine>>;

// What ListCache::ReadAhead found of a cache before the list's digest was
// known; ListCache::FinishLoad decides with the digest.
struct CacheReadAhead {
  enum class State {
    kNotRead,    // the cache does not read ahead: FinishLoad loads it as Load does
    kNone,       // no cache file there
    kBadHeader,  // a file whose header cannot be read: damaged, whatever the digest
    kRead,       // header and records read (and checked, unless stopped)
  };
  State state = State::kNotRead;
  std::u16string header;  // the digest the cache was made for
  bool intact = false;    // checksum and every record passed their checks
  bool stopped = false;   // the job was stopped before the records were all read
};

class ListCache {
 public:
  virtual ~ListCache() = default;

  // Where the cache of the list at `list_path` is kept (for messages).
  virtual std::u16string Where(const std::u16string& list_path) const = 0;

  // False when there is certainly no cache of the list at `list_path` (the
  // loader then need not hash the list before parsing it).
  virtual bool MayHave(const std::u16string& list_path) const = 0;

  // Fills `records` from the cache of the list at `list_path` when the cache
  // was made from a list with `digest` (the MD5 in lower-case hexadecimal),
  // is intact, and describes a parse of the list whose bytes `text` maps:
  // positions in order, each where a line of the list begins, known flags,
  // spans inside their lines. Reports its status, log line and progress
  // through `job` once the digest matched, and ends early when the job is
  // stopped; a cache that is there but damaged is logged as such. False,
  // with `records` empty, when there is no such cache, it does not match,
  // fails a check, or the load was stopped.
  virtual bool Load(const std::u16string& list_path, const std::u16string& digest,
                    const MappedListFile& text, RecordList& records, ListJob& job) = 0;

  // The first half of Load for a list whose digest is still being taken (on
  // another thread): reads the cache of the list at `list_path` into
  // `records` and checks it against `text` as Load does, but reports nothing
  // (it only looks at the job's stop and pause), since whether the cache
  // applies is not known yet. The default reads nothing (kNotRead).
  virtual CacheReadAhead ReadAhead(const std::u16string& list_path, const MappedListFile& text,
                                   RecordList& records, ListJob& job);

  // The second half, once the list's `digest` is known: gives Load's result
  // and Load's reports, in Load's order, for what `ahead` found ("damaged"
  // for a cache that is there but fails a check, nothing for a cache of
  // other bytes); `records` is emptied unless it returns true. For kNotRead
  // it is Load itself.
  bool FinishLoad(const std::u16string& list_path, const std::u16string& digest,
                  const CacheReadAhead& ahead, const MappedListFile& text, RecordList& records,
                  ListJob& job);

  // Stores `records` as the cache of the list with `digest`, replacing the
  // old one only when the new one is complete. Logs the time it took and, on
  // failure, "Unable to write cache file '%s'"; a stop abandons the new cache.
  // False when the cache was not written (a cache only saves time: callers go
  // on).
  virtual bool Save(const std::u16string& list_path, const std::u16string& digest,
                    const RecordList& records, ListJob& job) = 0;
};

// The cache file beside each list, read and written through `fs`.
class FileListCache : public ListCache {
 public:
  explicit FileListCache(FileSystem& fs) : fs_(fs) {}
  std::u16string Where(const std::u16string& list_path) const override;
  bool MayHave(const std::u16string& list_path) const override;
  bool Load(const std::u16string& list_path, const std::u16string& digest,
            const MappedListFile& text, RecordList& records, ListJob& job) override;
  CacheReadAhead ReadAhead(const std::u16string& list_path, const MappedListFile& text,
                           RecordList& records, ListJob& job) override;
  bool Save(const std::u16string& list_path, const std::u16string& digest,
            const RecordList& records, ListJob& job) override;

 private:
  FileSystem& fs_;
};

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
  // Reads the checksum that ends the file; false when it is missing, does not
  // match the bytes before it, or more bytes follow it.
  bool ReadChecksum();
  // True when the whole file has been read.
  bool AtEnd();

 private:
  bool Read(void* data, std::size_t size);

  FileSystem& fs_;
  std::unique_ptr<FileHandle> file_;
  std::int64_t size_ = 0;
  std::int64_t consumed_ = 0;
  // Bytes read from the file so far, and the CRC-32 of those of them that
  // lie before the checksum.
  std::int64_t filled_ = 0;
  std::uint32_t crc_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

class ListCacheWriter {
 public:
  // Destruction abandons an uncommitted file.
  explicit ListCacheWriter(FileSystem& fs) : file_(fs) {}
  // Creates the temporary file beside `path`; false when that is impossible
  // (error() tells why).
  bool Create(const std::u16string& path);
  void WriteHeader(const std::u16string& header);
  void WriteCount(std::int32_t count);
  void WriteRecord(const AddressLine& record);
  // Writes the checksum, flushes, syncs and moves the file over the cache
  // (an existing cache keeps its mode, a new one gets 0666 less the umask;
  // neither gets a bit outside `mode_limit`); false on any failure (the
  // temporary file is removed, the old cache stays; error() tells why).
  bool Commit(mode_t mode_limit = 07777);
  // The errno of the last failure of Create or Commit.
  int error() const { return error_; }
  // Removes the temporary file.
  void Abandon();

 private:
  void Put(const void* data, std::size_t size);
  bool Flush();

  ReplacingFile file_;
  std::vector<unsigned char> buffer_;
  std::uint32_t crc_ = 0;  // of the bytes flushed so far
  int error_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_LIST_CACHE_H_

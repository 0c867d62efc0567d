// ListLoader: loads a whole list into a record list and an address map - from
// its parsed-list cache when the cache matches the list's bytes, else by
// parsing every line (and then saving the cache) - and answers the questions
// the actions ask of the list last loaded: is this address one of its
// addresses, has any loaded list changed since.
//
// Parsing goes through a ListParseTarget (list_parse_target.h), on the
// job's thread alone or spread over `worker_count` threads
// (parallel_list_parse.h); both decide every line alike.
//
// Ownership: the loader owns the records and the mapping of the list last
// loaded; the job, the file system, the codec and the cache are borrowed and
// must outlive it. Reports (status, log, progress) go through the job
// (ListJob, list_job.h); a stop request ends a load.
//
// Thread-safety: one loader belongs to the job's worker thread; only the
// const SameAsLoadedAddress, with a reader and buffer of the caller's, may
// be called from other threads at once (while no other member runs).
#ifndef PLK_LISTS_LIST_LOADER_H_
#define PLK_LISTS_LIST_LOADER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "address/address_line.h"
#include "address/intl_address.h"
#include "app/file_system.h"
#include "lists/list_cache.h"

namespace plk {

class AddressMap;
class CStdioFileEx;
class ListJob;
class ListParseTarget;
class MappedListFile;
class StreamedCopy;
class TextCodec;

class ListLoader {
 public:
  // `cache` keeps parsed lists between jobs; `worker_count` threads parse a
  // list (1: the job's own thread alone).
  ListLoader(ListJob& job, FileSystem& fs, std::shared_ptr<const TextCodec> codec, ListCache& cache,
             unsigned worker_count = 1);
  ~ListLoader();
  ListLoader(const ListLoader&) = delete;
  ListLoader& operator=(const ListLoader&) = delete;

  // Loads the list at `path` into records() and `map`, from its cache file
  // when that matches the list's bytes, else by parsing it (and then writing
  // the cache). Every record whose address occurred earlier gets the
  // duplicate mark; two records count as the same address only when their
  // addresses compare equal, never by key alone. False when the list cannot
  // be opened, is empty, has no valid line, or the job was stopped. False
  // also when memory ran out (the tables could not grow, the list could not
  // be mapped): the records and `map` are emptied then, and the job is told
  // (ListJob::NoteOutOfMemory).
  //
  // With `need` kMarksOnly the caller reads only the records and their
  // duplicate marks, never `map`: a list loaded from its cache then leaves
  // `map` empty instead of building the table from the records (the log
  // counts the distinct addresses all the same); a parsed list still fills
  // it, since the parse finds the duplicates through it.
  enum class MapNeed { kTable, kMarksOnly };
  bool LoadList(const std::u16string& path, AddressMap& map, MapNeed need = MapNeed::kTable);

  // The parser's syntax for the lists loaded from now on (kAscii until set);
  // it also decides how addresses compare, and a list's cache is kept per
  // syntax.
  void set_address_syntax(AddressSyntax syntax) { syntax_ = syntax; }
  AddressSyntax address_syntax() const { return syntax_; }

  // Whether the address of `record` (cut from `line`) equals the address of
  // record `index` of the list last loaded, compared case-insensitively (by
  // comparison form for the international syntax).
  // Reads that record's line again from the list; false when it cannot.
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line,
                           std::uint32_t index);

  // The index of the record of the list last loaded that holds the same
  // address as `record` (cut from `line`), or AddressMap::kNotFound. The key
  // finds the candidates; the address text decides.
  std::uint32_t FindLoadedAddress(const AddressMap& map, const AddressLine& record,
                                  std::u16string_view line);

  // SameAsLoadedAddress with a reader and a line buffer of the caller's, so
  // that several threads can compare at once: `text` must map the list last
  // loaded (its path is loaded_list_path()). Reads only the records otherwise.
  bool SameAsLoadedAddress(const AddressLine& record, std::u16string_view line, std::uint32_t index,
                           MappedListFile& text, std::u16string& buffer) const;
  // The path of the list last loaded (empty before the first load).
  std::u16string loaded_list_path() const {
    return loaded_lists_.empty() ? std::u16string() : loaded_lists_.back().path;
  }
  // Drops the pages of the list last loaded that this process has mapped
  // (they stay in the page cache and come back when read again), so that a
  // long pass does not keep the whole list resident.
  void ReleaseLoadedPages();
  // Hint: the bytes at `position` of the list last loaded will be read soon.
  void PrefetchLoadedLine(std::int64_t position) const;

  // True when every list loaded so far still has the size and modification
  // time it had when it was loaded. Otherwise logs "The file '%s' was changed
  // while it was being processed" and returns false.
  bool LoadedListsUnchanged();

  RecordList& records() { return records_; }
  ListJob& job() { return job_; }
  FileSystem& fs() { return fs_; }
  const std::shared_ptr<const TextCodec>& codec() const { return codec_; }
  unsigned worker_count() const { return worker_count_; }
  // Frees the records and closes the mapping of the list last loaded.
  void ClearRecords();
  // LoadList(path) neither reads nor writes a cache for `path`: a copy of a
  // list read from a pipe or a device, which no later run will see again.
  void SkipCacheFor(const std::u16string& path) { uncached_.insert(path); }
  // Whether LoadList(path) goes without a cache (SkipCacheFor, StreamInto).
  bool SkipsCacheFor(const std::u16string& path) const { return uncached_.count(path) != 0; }
  // `path` is an empty copy of a list from a pipe or a device, which `copy`
  // fills as it reads the list: LoadList(path) reads the list through it, so
  // that with several workers the parse runs while the list arrives, and the
  // copy is complete when the load ends (with one worker the copy is filled
  // first). Implies SkipCacheFor(path).
  void StreamInto(const std::u16string& path, std::unique_ptr<StreamedCopy> copy);
  // Makes sure the mapping of the list being loaded covers its first `end`
  // bytes (the list may still be arriving); false when it cannot.
  bool MapLoadedTextTo(std::int64_t end);

 private:
  // LoadList; allocation failures leave it as std::bad_alloc.
  bool LoadListOnce(const std::u16string& path, AddressMap& map, MapNeed need);
  // The parse step of LoadList on the job's own thread; false when the list
  // could not be read to its end.
  // LoadList for a list that is still arriving through `copy`, parsed on
  // several workers.
  bool LoadStreamedList(const std::u16string& path, std::unique_ptr<StreamedCopy> copy,
                        AddressMap& map);
  // Enters every record without the duplicate mark into `map` (emptied).
  void FillMapFromRecords(AddressMap& map);
  // The number of records without the duplicate mark: the distinct addresses.
  std::size_t CountUnmarkedRecords() const;
  bool ParseListOnOneThread(CStdioFileEx& list, std::int64_t length, ListParseTarget& target,
                            std::uint32_t start);

  struct ListStamp {
    std::u16string path;
    FileStatus status;
  };

  ListJob& job_;
  FileSystem& fs_;
  std::shared_ptr<const TextCodec> codec_;
  ListCache& cache_;
  unsigned worker_count_;
  AddressSyntax syntax_ = AddressSyntax::kAscii;
  RecordList records_;
  std::vector<ListStamp> loaded_lists_;
  std::set<std::u16string> uncached_;
  std::map<std::u16string, std::unique_ptr<StreamedCopy>> streaming_;
  // The list last loaded, mapped for reading its lines again.
  std::unique_ptr<MappedListFile> loaded_text_;
  std::u16string loaded_line_;
};

}  // namespace plk

#endif  // PLK_LISTS_LIST_LOADER_H_

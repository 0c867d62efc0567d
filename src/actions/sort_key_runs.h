// SortKeyRuns: the sort action's keys beyond its memory budget - sorted runs
// kept in temporary files, and their merge back into one order.
//
// The action fills a SortKeyTable with the keys of consecutive records until
// the table reaches its share of the budget, sorts it and hands it to AddRun,
// which appends it as one run (the stored key bytes and the record of every
// key, in sorted order). When every key is in a run, Reduce merges groups of
// runs into longer ones until few enough are left to merge at once, and
// StartMerge and Next give the record numbers in the order of the whole list:
// by key, in the chosen direction, and equal keys by record - exactly the
// order SortKeyTable::Sort gives the table of all the keys, for any number of
// runs.
//
// An entry of a run is its record (4 bytes), the length of its key bytes (4
// bytes, both little-endian) and the key bytes. The runs lie one after
// another in one program temporary file (temp_file_name.h) in the temporary
// folder, made through the FileSystem and locked while it is used, so that
// the clean-up of stale temporary files removes it after a killed run; a
// merge pass writes its runs into a new file and removes the old one. Every
// file is removed when the object is destroyed or Close is called.
//
// Memory: the write buffer and the read buffers of a merge come out of
// `budget` (at least a few kilobytes each).
//
// Failures are values: AddRun, Reduce, StartMerge and Next return false when
// a file could not be made, written or read again (error() and path() tell
// which and why) or, for AddRun and Reduce, when `stop` asked them to end
// (stopped()). After a failure the object is of no further use but to be
// closed. Not thread-safe: one thread at a time (calls from different threads
// must be ordered by the caller, as OrderedChunkPipeline orders its reads).
#ifndef PLK_ACTIONS_SORT_KEY_RUNS_H_
#define PLK_ACTIONS_SORT_KEY_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/sort_key_table.h"
#include "app/file_system.h"

namespace plk {

class SortKeyRuns {
 public:
  // Runs merged at once: bounds the open read buffers of a merge.
  static constexpr std::size_t kDefaultFanIn = 64;

  // Files go into `folder` (the temporary folder, ending in '/') through
  // `fs`. With `descending`, the keys of every run must be sorted descending
  // too (SortKeyTable::Sort(true)).
  SortKeyRuns(FileSystem& fs, std::u16string folder, std::size_t budget, bool descending,
              std::size_t fan_in = kDefaultFanIn);
  ~SortKeyRuns();
  SortKeyRuns(const SortKeyRuns&) = delete;
  SortKeyRuns& operator=(const SortKeyRuns&) = delete;

  // Appends the keys of `keys`, in their order, as one run; `stop` is asked
  // every few thousand keys and ends the write when it returns true.
  bool AddRun(const SortKeyTable& keys, const std::function<bool()>& stop);

  // Merges runs, fan-in at a time, until no more than the fan-in are left.
  // After every few thousand keys written, `step(done, total)` tells how far
  // the passes have come (in keys) and ends them when it returns false.
  bool Reduce(const std::function<bool(std::uint64_t done, std::uint64_t total)>& step);

  // Starts the merge of the runs left (call Reduce first).
  bool StartMerge();
  // Replaces `records` with the next (at most `count`) records in merged
  // order; empty at the end.
  bool Next(std::size_t count, std::vector<std::uint32_t>& records);

  // Removes the files; the object holds nothing after it.
  void Close();

  std::size_t runs() const;
  // Keys in all runs.
  std::uint64_t keys() const { return keys_; }
  // Why the last call failed: an errno value (0 after a stop) and the file.
  int error() const { return error_; }
  const std::u16string& path() const { return error_path_; }
  bool stopped() const { return stopped_; }

 private:
  class SpillFile;
  class Merge;
  struct Run {
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
  };

  bool Fail(int error, const std::u16string& path);
  bool NewFile(std::unique_ptr<SpillFile>& file);
  std::size_t ReadBufferBytes(std::size_t runs) const;

  FileSystem& fs_;
  std::u16string folder_;
  std::size_t budget_;
  bool descending_;
  std::size_t fan_in_;
  std::unique_ptr<SpillFile> file_;  // the runs
  std::vector<Run> runs_;
  std::uint64_t keys_ = 0;
  std::unique_ptr<Merge> merge_;
  std::string key_;  // scratch for AddRun
  int error_ = 0;
  std::u16string error_path_;
  bool stopped_ = false;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_KEY_RUNS_H_

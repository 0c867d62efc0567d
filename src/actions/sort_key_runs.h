// SortKeyRuns: the sort action's keys beyond its memory budget - sorted runs
// kept in spill files, and their merge back into one order.
//
// The action fills a SortKeyTable with the keys of consecutive records until
// the table reaches its share of the budget, sorts it and hands it to AddRun,
// which writes it as one run: the record and the stored key bytes of every
// key, in sorted order. StartMerge and Next then give the record numbers in
// the order of the whole list: by key, in the chosen direction, and equal
// keys by record - exactly the order SortKeyTable::Sort gives the table of
// all the keys, for any number of runs.
//
// An entry of a run is its record (4 bytes), the length of its key bytes (4
// bytes, both little-endian) and the key bytes. Each run is a SpillFile
// (lists/spill_file.h) of bytes: a locked program temporary file in the
// temporary folder, which the clean-up of stale temporary files removes after
// a killed run. So that no more than `max_runs` files are open, AddRun merges
// the `fan_in` shortest runs into one when there would be more. Every file is
// removed when the object is destroyed or Close is called.
//
// Memory: each file's buffer comes out of `budget` (at least 4 KB each).
//
// Failures are values: AddRun, StartMerge and Next return false when a file
// could not be made, written or read again (error() and path() tell which
// and why) or, for AddRun, when `stop` asked it to end (stopped()). After a
// failure the object is of no further use but to be closed. Not thread-safe:
// one thread at a time (calls from different threads must be ordered by the
// caller, as OrderedChunkPipeline orders its reads).
#ifndef PLK_ACTIONS_SORT_KEY_RUNS_H_
#define PLK_ACTIONS_SORT_KEY_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/sort_key_table.h"
#include "app/file_system.h"
#include "lists/spill_file.h"

namespace plk {

class SortKeyRuns {
 public:
  static constexpr std::size_t kDefaultMaxRuns = 128;
  static constexpr std::size_t kDefaultFanIn = 32;

  // With `descending`, the keys of every run must be sorted descending too
  // (SortKeyTable::Sort(true)). `fan_in` is at least 2 and at most
  // `max_runs`.
  SortKeyRuns(FileSystem& fs, std::size_t budget, bool descending,
              std::size_t max_runs = kDefaultMaxRuns, std::size_t fan_in = kDefaultFanIn);
  ~SortKeyRuns();
  SortKeyRuns(const SortKeyRuns&) = delete;
  SortKeyRuns& operator=(const SortKeyRuns&) = delete;

  // Writes the keys of `keys`, in their order, as one run (and merges runs
  // when there are too many); `stop` is asked every few thousand keys and
  // ends the work when it returns true.
  bool AddRun(const SortKeyTable& keys, const std::function<bool()>& stop);

  // Starts the merge of all the runs.
  bool StartMerge();
  // Replaces `records` with the next (at most `count`) records in merged
  // order; empty at the end.
  bool Next(std::size_t count, std::vector<std::uint32_t>& records);

  // Removes the files; the object holds nothing after it.
  void Close();

  std::size_t runs() const { return runs_.size(); }
  // Keys in all runs.
  std::uint64_t keys() const { return keys_; }
  // Why the last call failed: an errno value (0 after a stop) and the file.
  int error() const { return error_; }
  const std::u16string& path() const { return error_path_; }
  bool stopped() const { return stopped_; }

 private:
  class Merge;
  struct Run {
    std::unique_ptr<SpillFile> file;
    std::uint64_t keys = 0;
  };

  bool Fail(int error, const std::u16string& path);
  bool NewRun(Run& run);
  bool AppendEntry(Run& run, std::uint32_t record, std::string_view key);
  bool MergeShortest(const std::function<bool()>& stop);

  FileSystem& fs_;
  std::size_t buffer_;  // of each file
  bool descending_;
  std::size_t max_runs_;
  std::size_t fan_in_;
  std::vector<Run> runs_;
  std::uint64_t keys_ = 0;
  std::unique_ptr<Merge> merge_;
  std::string entry_;  // scratch
  int error_ = 0;
  std::u16string error_path_;
  bool stopped_ = false;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_KEY_RUNS_H_

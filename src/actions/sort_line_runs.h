// SortLineRuns: sorted runs of lines in spill files - each line with its sort
// key and its number - and their merge back into one order, for the sort
// action beyond its memory budget when the lines themselves go to the runs.
//
// The action sorts a run in memory and hands its entries, in sorted order, to
// AddRun; StartMerge and Next then give every entry of all the runs in the
// order of the whole list: by key bytes (unsigned, a prefix first), in the
// chosen direction, and equal keys by number, ascending in both directions -
// the order SortKeyTable::Sort gives all the keys at once.
//
// An entry on disk is its number (4 bytes, little-endian), the length of the
// key's prefix it shares with the entry before it in its run, the length of
// the rest of its key and the length of its line plus one, or 0 for a line
// whose bytes are its key's (each a base-128 number), then those key bytes
// and the line's bytes unless they are the key's. Sorted keys share long
// prefixes, so a run takes little more than its lines. Each run is a
// SpillFile (lists/spill_file.h) in the temporary folder, which the clean-up
// of stale temporary files removes after a killed run. So that no more than
// `max_runs` files are open, AddRun first merges the `fan_in` shortest runs
// into one when there would be more. Every file is removed when the object is
// destroyed or Close is called.
//
// Memory: each file's buffer (`buffer_bytes`), one entry per run while
// merging.
//
// Failures are values: AddRun, StartMerge and Next return false when a file
// could not be made, written or read again (error() and path() tell which
// and why) or, for AddRun, when `stop` asked it to end (stopped()). After a
// failure the object is of no further use but to be closed. Not thread-safe.
#ifndef PLK_ACTIONS_SORT_LINE_RUNS_H_
#define PLK_ACTIONS_SORT_LINE_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_system.h"
#include "lists/spill_file.h"

namespace plk {

class SortLineRuns {
 public:
  static constexpr std::size_t kDefaultMaxRuns = 128;
  static constexpr std::size_t kDefaultFanIn = 32;

  // One entry: the views stay valid until the next call.
  struct Entry {
    std::uint32_t number = 0;
    std::string_view key;
    std::string_view line;
  };
  // Fills `entry` with the entry at place `i` of a run, in sorted order.
  using EntryAt = std::function<void(std::size_t i, Entry& entry)>;

  SortLineRuns(FileSystem& fs, std::size_t buffer_bytes, bool descending,
               std::size_t max_runs = kDefaultMaxRuns, std::size_t fan_in = kDefaultFanIn);
  ~SortLineRuns();
  SortLineRuns(const SortLineRuns&) = delete;
  SortLineRuns& operator=(const SortLineRuns&) = delete;

  // Writes the `count` entries `entry_at` gives, in that order, as one run;
  // `stop` is asked every few thousand entries and ends the work when it
  // returns true.
  bool AddRun(std::size_t count, const EntryAt& entry_at, const std::function<bool()>& stop);

  // A run written in pieces that the caller encoded (on several threads):
  // BeginRun (which may first merge runs, as AddRun does), AppendEncoded for
  // each piece in order, EndRun. A piece is its entries, each encoded with
  // EncodeEntry against the key of the entry before it in the run (empty for
  // the first).
  bool BeginRun(const std::function<bool()>& stop);
  bool AppendEncoded(std::string_view bytes, std::uint64_t entries);
  void EndRun();
  static void EncodeEntry(std::string& out, std::string_view previous_key, const Entry& entry);

  // Starts the merge of all the runs.
  bool StartMerge();
  // The next entry in merged order: true and `*done` false with `entry`
  // filled, or `*done` true at the end; false on a read failure.
  bool Next(Entry& entry, bool* done);

  // Removes the files; the object holds nothing after it.
  void Close();

  std::size_t runs() const { return runs_.size(); }
  // Entries in all runs.
  std::uint64_t entries() const { return entries_; }
  int error() const { return error_; }
  const std::u16string& path() const { return error_path_; }
  bool stopped() const { return stopped_; }

 private:
  class Merge;
  struct Run {
    std::unique_ptr<SpillFile> file;
    std::uint64_t entries = 0;
    std::string last_key;  // while it is written
  };

  bool Fail(int error, const std::u16string& path);
  bool NewRun(Run& run);
  bool Append(Run& run, const Entry& entry);
  bool MergeShortest(const std::function<bool()>& stop);

  FileSystem& fs_;
  std::size_t buffer_;
  bool descending_;
  std::size_t max_runs_;
  std::size_t fan_in_;
  std::vector<Run> runs_;
  Run open_;  // the run BeginRun began
  std::uint64_t entries_ = 0;
  std::unique_ptr<Merge> merge_;
  bool popped_ = false;  // the merge's top was handed out and is still to go
  std::string head_;     // scratch
  int error_ = 0;
  std::u16string error_path_;
  bool stopped_ = false;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_LINE_RUNS_H_

/*
 * Writes sorted entries to spill files as runs and merges them back into one order through a heap
 * holding one loaded entry per run. Entries arrive through AddRun, or ready encoded through
 * BeginRun, AppendEncoded and EndRun; both ways end in runs_. When runs_ has reached its limit,
 * the shortest runs are merged into one before a new run is begun. StartMerge loads the first
 * entry of each run, and Next hands out the heap's top. EncodeEntry and Merge::Load are two halves
 * of one byte format and must change together. Keys are stored relative to the entry before, so a
 * run can only be read from its start.
 */
#include "actions/sort_line_runs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace plk {
namespace {

// Entries between two looks at `stop`.
constexpr std::uint64_t kStepEntries = std::uint64_t{1} << 14;
// No key or line is this long; a larger length is damage, not a reason to
// take that much memory.
constexpr std::uint64_t kLongestField = std::uint64_t{1} << 30;

void PutU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>(v >> 24));
}

// Seven bits a byte, lowest first; the high bit says that more follow. 300 becomes AC 02: 0x2C
// with the high bit set, then 300 >> 7 = 2.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The order of two stored keys: unsigned bytes, a prefix first.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  if (n > 0) {
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::size_t SharedPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

// The merge of a group of runs: the entry of every run at hand, and a heap
// of the runs by their entries.
class SortLineRuns::Merge {
 public:
  struct Cursor {
    SpillFile* file = nullptr;
    std::uint64_t left = 0;  // entries after the current one
    std::uint32_t number = 0;
    std::string key;
    std::string line;
  };

  explicit Merge(bool descending) : descending_(descending) {}

  bool AddRun(SpillFile& file, std::uint64_t entries) {
    // An empty run has no first entry to load: reading one would end in EIO.
    if (entries == 0) return true;
    if (const int rc = file.StartReading(); rc != 0) return Fail(rc, file);
    Cursor& cursor = cursors_.emplace_back();
    cursor.file = &file;
    cursor.left = entries;
    if (!Load(cursor)) return false;
    heap_.push_back(cursors_.size() - 1);
    std::push_heap(heap_.begin(), heap_.end(), After());
    return true;
  }

  bool empty() const { return heap_.empty(); }
  const Cursor& top() const { return cursors_[heap_.front()]; }

  // pop_heap moves the top's index to the back of the heap. If its run has entries left, the next
  // one is loaded into the same cursor and the index is pushed again; otherwise the index is
  // dropped. Loading overwrites the cursor's strings, so views of the old top end here. The heap
  // must not be empty.
  bool Pop() {
    std::pop_heap(heap_.begin(), heap_.end(), After());
    Cursor& cursor = cursors_[heap_.back()];
    if (cursor.left == 0) {
      heap_.pop_back();
      return true;
    }
    if (!Load(cursor)) return false;
    std::push_heap(heap_.begin(), heap_.end(), After());
    return true;
  }

  int error() const { return error_; }
  const std::u16string& failed_path() const { return failed_path_; }

 private:
  // The standard heap keeps its largest element in front, so "larger" has to mean "comes earlier":
  // this returns true when `a` comes after `b`. With equal keys and numbers 9 and 5 it is true for
  // (9, 5), and 5 leaves first. Descending swaps the keys only, never the numbers.
  struct AfterOrder {
    const Merge* merge;
    bool operator()(std::size_t a, std::size_t b) const {
      const Cursor& x = merge->cursors_[a];
      const Cursor& y = merge->cursors_[b];
      const int c = merge->descending_ ? CompareBytes(y.key, x.key) : CompareBytes(x.key, y.key);
      // Equal keys: the earlier line first, as in the table's sort.
      return c != 0 ? c > 0 : x.number > y.number;
    }
  };
  AfterOrder After() const { return AfterOrder{this}; }

  bool Fail(int error, const SpillFile& file) {
    error_ = error;
    failed_path_ = file.path();
    return false;
  }

  // Reads `size` bytes; a run that ends before is damaged.
  bool ReadExactly(SpillFile& file, char* out, std::size_t size) {
    if (size == 0) return true;
    std::size_t count = 0;
    if (const int rc = file.Read(out, size, &count); rc != 0) return Fail(rc, file);
    return count == size || Fail(EIO, file);
  }

  bool ReadVarint(SpillFile& file, std::uint64_t& v) {
    v = 0;
    // At most ten bytes are read, so a damaged run whose bytes all have the high bit set ends in
    // EIO instead of shifting past 64 bits.
    for (int shift = 0; shift < 64; shift += 7) {
      char c = 0;
      if (!ReadExactly(file, &c, 1)) return false;
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(c) & 0x7F) << shift;
      if ((static_cast<unsigned char>(c) & 0x80) == 0) return v <= kLongestField || Fail(EIO, file);
    }
    return Fail(EIO, file);
  }

  bool Load(Cursor& cursor) {
    char number[4];
    if (!ReadExactly(*cursor.file, number, 4)) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(number);
    cursor.number = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    std::uint64_t shared = 0;
    std::uint64_t rest = 0;
    std::uint64_t line = 0;
    if (!ReadVarint(*cursor.file, shared) || !ReadVarint(*cursor.file, rest) ||
        !ReadVarint(*cursor.file, line)) {
      return false;
    }
    if (shared > cursor.key.size()) return Fail(EIO, *cursor.file);
    // The cursor still holds the key of the entry before, and resize keeps its first `shared`
    // bytes; only the rest is read. The check above ensures those bytes exist, and both lengths
    // are bounded by kLongestField, so the sum cannot overflow.
    cursor.key.resize(static_cast<std::size_t>(shared + rest));
    if (!ReadExactly(*cursor.file, cursor.key.data() + shared, static_cast<std::size_t>(rest))) {
      return false;
    }
    if (line == 0) {
      cursor.line.assign(cursor.key);  // the line is its key
    } else {
      cursor.line.resize(static_cast<std::size_t>(line - 1));
      if (!ReadExactly(*cursor.file, cursor.line.data(), static_cast<std::size_t>(line - 1))) {
        return false;
      }
    }
    --cursor.left;
    return true;
  }

  bool descending_;
  std::vector<Cursor> cursors_;
  // Indices into cursors_, not pointers: adding a run may move the cursors to new memory.
  std::vector<std::size_t> heap_;
  int error_ = 0;
  std::u16string failed_path_;
};

// At least two runs are allowed, which keeps the clamp's bounds in order, and at least two are
// merged at a time, so that each merge lowers their number. fan_in_ is computed from max_runs_,
// which must therefore stay declared before it.
SortLineRuns::SortLineRuns(FileSystem& fs, std::size_t buffer_bytes, bool descending,
                           std::size_t max_runs, std::size_t fan_in)
    : fs_(fs),
      buffer_(std::max<std::size_t>(buffer_bytes, 4096)),
      descending_(descending),
      max_runs_(std::max<std::size_t>(max_runs, 2)),
      fan_in_(std::clamp<std::size_t>(fan_in, 2, max_runs_)) {}

SortLineRuns::~SortLineRuns() { Close(); }

// The merge goes first, since its cursors point to files that runs_ owns.
void SortLineRuns::Close() {
  merge_.reset();
  runs_.clear();
  open_ = Run();
}

bool SortLineRuns::Fail(int error, const std::u16string& path) {
  error_ = error;
  error_path_ = path;
  return false;
}

bool SortLineRuns::NewRun(Run& run) {
  run.file = std::make_unique<SpillFile>(fs_, 1, buffer_);
  if (const int rc = run.file->Create(); rc != 0) return Fail(rc, run.file->path());
  return true;
}

void SortLineRuns::EncodeEntry(std::string& out, std::string_view previous_key,
                               const Entry& entry) {
  // After the key "abcd", the key "abxy" with a line of 10 bytes is stored as its number, 2, 2,
  // 11, "xy" and the line. An empty line under a non-empty key gets length 1, so it is not taken
  // for a line equal to its key.
  const std::size_t shared = SharedPrefix(previous_key, entry.key);
  PutU32(out, entry.number);
  PutVarint(out, shared);
  PutVarint(out, entry.key.size() - shared);
  // A line that is its key (a bare address in small letters) is not stored
  // twice: length 0 says so, any other line's length is stored plus one.
  if (entry.line == entry.key) {
    PutVarint(out, 0);
    out.append(entry.key.substr(shared));
    return;
  }
  PutVarint(out, entry.line.size() + 1);
  out.append(entry.key.substr(shared));
  out.append(entry.line);
}

bool SortLineRuns::BeginRun(const std::function<bool()>& stop) {
  if (runs_.size() >= max_runs_ && !MergeShortest(stop)) return false;
  open_ = Run();
  return NewRun(open_);
}

// `entries` must be the exact number of entries in `bytes`: the merge reads by this count, not up
// to the end of the file.
bool SortLineRuns::AppendEncoded(std::string_view bytes, std::uint64_t entries) {
  if (const int rc = open_.file->Append(bytes.data(), bytes.size()); rc != 0) {
    return Fail(rc, open_.file->path());
  }
  open_.entries += entries;
  return true;
}

void SortLineRuns::EndRun() {
  entries_ += open_.entries;
  runs_.push_back(std::move(open_));
  // Moving a Run leaves its entry count behind, so the count is cleared with a fresh one.
  open_ = Run();
}

bool SortLineRuns::Append(Run& run, const Entry& entry) {
  head_.clear();
  EncodeEntry(head_, run.last_key, entry);
  if (const int rc = run.file->Append(head_.data(), head_.size()); rc != 0) {
    return Fail(rc, run.file->path());
  }
  run.last_key.assign(entry.key);
  ++run.entries;
  return true;
}

bool SortLineRuns::AddRun(std::size_t count, const EntryAt& entry_at,
                          const std::function<bool()>& stop) {
  if (runs_.size() >= max_runs_ && !MergeShortest(stop)) return false;
  Run run;
  if (!NewRun(run)) return false;
  Entry entry;
  for (std::size_t i = 0; i < count; ++i) {
    // First asked at i = 16383. After a stop the unfinished run is dropped, and neither runs_ nor
    // entries_ has changed.
    if (i % kStepEntries == kStepEntries - 1 && stop()) {
      stopped_ = true;
      return false;
    }
    entry_at(i, entry);
    if (!Append(run, entry)) return false;
  }
  // Swapping frees the key's memory, where clear() would keep it for as long as the run exists.
  std::string().swap(run.last_key);
  entries_ += run.entries;
  runs_.push_back(std::move(run));
  return true;
}

// Called only with at least max_runs_ runs, so there are always fan_in_ of them to take. With the
// defaults, 128 runs become 97. Reordering runs_ does no harm, as equal keys are ordered by number
// and not by run. entries_ stays as it is: these entries were counted when their runs were added.
bool SortLineRuns::MergeShortest(const std::function<bool()>& stop) {
  // The shortest runs go first: each entry is written again as seldom as the
  // runs' sizes allow.
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const Run& a, const Run& b) { return a.entries < b.entries; });
  Run merged;
  if (!NewRun(merged)) return false;
  Merge merge(descending_);
  for (std::size_t r = 0; r < fan_in_; ++r) {
    if (!merge.AddRun(*runs_[r].file, runs_[r].entries)) {
      return Fail(merge.error(), merge.failed_path());
    }
  }
  while (!merge.empty()) {
    const Merge::Cursor& top = merge.top();
    // The entry's views point into the top cursor, so it must be written before Pop loads the next
    // one over it.
    if (!Append(merged, Entry{top.number, top.key, top.line})) return false;
    if (!merge.Pop()) return Fail(merge.error(), merge.failed_path());
    if (merged.entries % kStepEntries == 0 && stop()) {
      stopped_ = true;
      return false;
    }
  }
  std::string().swap(merged.last_key);
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(fan_in_));  // removed
  runs_.push_back(std::move(merged));
  return true;
}

bool SortLineRuns::StartMerge() {
  merge_ = std::make_unique<Merge>(descending_);
  popped_ = false;
  for (Run& run : runs_) {
    if (!merge_->AddRun(*run.file, run.entries))
      return Fail(merge_->error(), merge_->failed_path());
  }
  return true;
}

bool SortLineRuns::Next(Entry& entry, bool* done) {
  *done = true;
  if (!merge_) return true;
  // The entry handed out last stays readable until this call: it goes now.
  if (popped_) {
    popped_ = false;
    if (!merge_->Pop()) return Fail(merge_->error(), merge_->failed_path());
  }
  if (merge_->empty()) return true;
  const Merge::Cursor& top = merge_->top();
  entry = Entry{top.number, top.key, top.line};
  popped_ = true;
  *done = false;
  return true;
}

}  // namespace plk

#include "actions/sort_key_runs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace plk {
namespace {

constexpr std::size_t kEntryHead = 8;  // record and key length
constexpr std::size_t kMinBuffer = std::size_t{4} << 10;
constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
// Keys between two looks at `stop`.
constexpr std::uint64_t kStepKeys = std::uint64_t{1} << 14;

void PutU32(char* out, std::uint32_t v) {
  out[0] = static_cast<char>(v & 0xFF);
  out[1] = static_cast<char>((v >> 8) & 0xFF);
  out[2] = static_cast<char>((v >> 16) & 0xFF);
  out[3] = static_cast<char>(v >> 24);
}

std::uint32_t GetU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The order of two stored keys: unsigned bytes, a prefix first.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n > 0) {
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// The merge of a group of runs: the entry of every run at hand, and a heap
// of the runs by their entries.
class SortKeyRuns::Merge {
 public:
  struct Cursor {
    SpillFile* file = nullptr;
    std::uint64_t left = 0;  // entries after the current one
    std::uint32_t record = 0;
    std::string key;
  };

  explicit Merge(bool descending) : descending_(descending) {}

  // Adds a run of `keys` entries; false (with error() and failed_path())
  // when it could not be read.
  bool AddRun(SpillFile& file, std::uint64_t keys) {
    if (keys == 0) return true;
    if (const int rc = file.StartReading(); rc != 0) return Fail(rc, file);
    Cursor& cursor = cursors_.emplace_back();
    cursor.file = &file;
    cursor.left = keys;
    if (!Load(cursor)) return false;
    heap_.push_back(cursors_.size() - 1);
    std::push_heap(heap_.begin(), heap_.end(), After());
    return true;
  }

  bool empty() const { return heap_.empty(); }
  const Cursor& top() const { return cursors_[heap_.front()]; }

  // Moves past the top entry; false (with error()) on a read failure.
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
  // Orders the heap so that its front is the entry that comes first.
  struct AfterOrder {
    const Merge* merge;
    bool operator()(std::size_t a, std::size_t b) const {
      const Cursor& x = merge->cursors_[a];
      const Cursor& y = merge->cursors_[b];
      const int c = merge->descending_ ? CompareBytes(y.key, x.key) : CompareBytes(x.key, y.key);
      // Equal keys: the earlier record first, as in the table's sort.
      return c != 0 ? c > 0 : x.record > y.record;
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
    std::size_t count = 0;
    if (const int rc = file.Read(out, size, &count); rc != 0) return Fail(rc, file);
    return count == size || Fail(EIO, file);
  }

  // Reads the next entry of `cursor`'s run.
  bool Load(Cursor& cursor) {
    char head[kEntryHead];
    if (!ReadExactly(*cursor.file, head, kEntryHead)) return false;
    const std::uint32_t length = GetU32(head + 4);
    // No key is longer than three bytes for each unit of a line; a larger
    // length is damage, not a reason to take that much memory.
    if (length > (std::uint32_t{1} << 30)) return Fail(EIO, *cursor.file);
    cursor.record = GetU32(head);
    cursor.key.resize(length);
    if (!ReadExactly(*cursor.file, cursor.key.data(), length)) return false;
    --cursor.left;
    return true;
  }

  bool descending_;
  std::vector<Cursor> cursors_;
  std::vector<std::size_t> heap_;
  int error_ = 0;
  std::u16string failed_path_;
};

SortKeyRuns::SortKeyRuns(FileSystem& fs, std::size_t budget, bool descending, std::size_t max_runs,
                         std::size_t fan_in)
    : fs_(fs),
      descending_(descending),
      max_runs_(std::max<std::size_t>(max_runs, 2)),
      fan_in_(std::clamp<std::size_t>(fan_in, 2, max_runs_)) {
  // Half the budget for the buffers of the files that may be open at once.
  buffer_ = std::clamp(budget / (2 * (max_runs_ + 1)), kMinBuffer, kMaxBuffer);
}

SortKeyRuns::~SortKeyRuns() { Close(); }

void SortKeyRuns::Close() {
  merge_.reset();
  runs_.clear();
}

bool SortKeyRuns::Fail(int error, const std::u16string& path) {
  error_ = error;
  error_path_ = path;
  return false;
}

bool SortKeyRuns::NewRun(Run& run) {
  run.file = std::make_unique<SpillFile>(fs_, 1, buffer_);
  if (const int rc = run.file->Create(); rc != 0) return Fail(rc, run.file->path());
  return true;
}

bool SortKeyRuns::AppendEntry(Run& run, std::uint32_t record, std::string_view key) {
  entry_.resize(kEntryHead);
  PutU32(entry_.data(), record);
  PutU32(entry_.data() + 4, static_cast<std::uint32_t>(key.size()));
  entry_.append(key);
  if (const int rc = run.file->Append(entry_.data(), entry_.size()); rc != 0) {
    return Fail(rc, run.file->path());
  }
  ++run.keys;
  return true;
}

bool SortKeyRuns::AddRun(const SortKeyTable& keys, const std::function<bool()>& stop) {
  if (runs_.size() == max_runs_ && !MergeShortest(stop)) return false;
  Run run;
  if (!NewRun(run)) return false;
  std::string key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % kStepKeys == kStepKeys - 1 && stop()) {
      stopped_ = true;
      return false;
    }
    key.clear();
    keys.AppendKeyBytes(i, key);
    if (!AppendEntry(run, keys.record(i), key)) return false;
  }
  keys_ += run.keys;
  runs_.push_back(std::move(run));
  return true;
}

bool SortKeyRuns::MergeShortest(const std::function<bool()>& stop) {
  // The shortest runs go first: each key is written again as seldom as the
  // runs' sizes allow.
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const Run& a, const Run& b) { return a.keys < b.keys; });
  Run merged;
  if (!NewRun(merged)) return false;
  Merge merge(descending_);
  for (std::size_t r = 0; r < fan_in_; ++r) {
    if (!merge.AddRun(*runs_[r].file, runs_[r].keys)) {
      return Fail(merge.error(), merge.failed_path());
    }
  }
  while (!merge.empty()) {
    const Merge::Cursor& top = merge.top();
    if (!AppendEntry(merged, top.record, top.key)) return false;
    if (!merge.Pop()) return Fail(merge.error(), merge.failed_path());
    if (merged.keys % kStepKeys == 0 && stop()) {
      stopped_ = true;
      return false;
    }
  }
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(fan_in_));  // removed
  runs_.push_back(std::move(merged));
  return true;
}

bool SortKeyRuns::StartMerge() {
  merge_ = std::make_unique<Merge>(descending_);
  for (Run& run : runs_) {
    if (!merge_->AddRun(*run.file, run.keys)) return Fail(merge_->error(), merge_->failed_path());
  }
  return true;
}

bool SortKeyRuns::Next(std::size_t count, std::vector<std::uint32_t>& records) {
  records.clear();
  if (!merge_) return true;
  while (records.size() < count && !merge_->empty()) {
    records.push_back(merge_->top().record);
    if (!merge_->Pop()) return Fail(merge_->error(), merge_->failed_path());
  }
  return true;
}

}  // namespace plk

#include "actions/sort_key_runs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"

namespace plk {
namespace {

constexpr std::size_t kEntryHead = 8;  // record and key length
constexpr std::size_t kMinBuffer = std::size_t{4} << 10;
constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
// Keys between two looks at `stop` or two steps.
constexpr std::size_t kStepKeys = std::size_t{1} << 14;

void PutU32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  out.append(bytes, 4);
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

// One program temporary file of runs: written through a buffer, read back
// at any place.
class SortKeyRuns::SpillFile {
 public:
  SpillFile(FileSystem& fs, std::size_t buffer) : fs_(fs), buffer_size_(buffer) {}
  ~SpillFile() { Remove(); }

  // Creates the file in `folder` under a fresh name; an errno value or 0.
  int Create(const std::u16string& folder) {
    int error = 0;
    for (int attempt = 0; attempt < 32; ++attempt) {
      path_ = folder + MakeTempFileName();
      handle_ =
          fs_.Open(PathFromUtf16(path_), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
      if (!handle_) {
        // Only a name that is taken is worth another try.
        if (error == EEXIST || error == ELOOP) continue;
        return error;
      }
      // Locked while it is this job's: the clean-up of stale files takes only
      // files whose lock it can take.
      if (const int rc = lock_.Take(PathFromUtf16(path_)); rc != 0) {
        handle_->Close();
        handle_.reset();
        if (rc == ENOENT) continue;  // a clean-up took it first: another name
        fs_.Remove(PathFromUtf16(path_));
        return rc;
      }
      return 0;
    }
    return error == 0 ? EEXIST : error;
  }

  const std::u16string& path() const { return path_; }
  std::int64_t size() const { return written_ + static_cast<std::int64_t>(pending_.size()); }

  // Appends bytes; 0 or an errno value.
  std::string& pending() { return pending_; }
  int FlushIfFull() { return pending_.size() >= buffer_size_ ? Flush() : 0; }
  int Flush() {
    if (pending_.empty()) return 0;
    // Reads move the file's position: writes always go to its end.
    int error = 0;
    if (handle_->Seek(written_, SEEK_SET, &error) < 0) return error;
    if (const int rc = handle_->WriteAll(pending_.data(), pending_.size()); rc != 0) return rc;
    written_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return 0;
  }

  // Reads up to `size` bytes at `offset` into `out`; the bytes read, or -1
  // with *error set. Only flushed bytes can be read.
  long ReadAt(std::int64_t offset, char* out, std::size_t size, int* error) {
    if (handle_->Seek(offset, SEEK_SET, error) < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
      const long n = handle_->Read(out + done, size - done, error);
      if (n < 0) {
        if (*error == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  void Remove() {
    if (!handle_) return;
    handle_->Close();
    handle_.reset();
    fs_.Remove(PathFromUtf16(path_));
    lock_.Release();
  }

 private:
  FileSystem& fs_;
  std::size_t buffer_size_;
  std::u16string path_;
  std::unique_ptr<FileHandle> handle_;
  TempFileLock lock_;
  std::string pending_;
  std::int64_t written_ = 0;
};

// The merge of a group of runs of one file: the entry of every run at hand,
// and a heap of the runs by their entries.
class SortKeyRuns::Merge {
 public:
  struct Cursor {
    std::int64_t next = 0;  // file offset of the bytes after the buffer
    std::int64_t end = 0;
    std::string buffer;
    std::size_t at = 0;    // the current entry in buffer
    std::size_t size = 0;  // bytes of buffer in use
    std::uint32_t record = 0;
    std::string_view key;
  };

  Merge(SpillFile& file, bool descending, std::size_t buffer)
      : file_(file), descending_(descending), buffer_(buffer) {}

  // Adds a run; false (with error()) when it could not be read.
  bool AddRun(std::int64_t offset, std::int64_t bytes) {
    Cursor& cursor = cursors_.emplace_back();
    cursor.next = offset;
    cursor.end = offset + bytes;
    cursor.buffer.resize(buffer_);
    bool has = false;
    if (!Load(cursor, has)) return false;
    if (has) {
      heap_.push_back(cursors_.size() - 1);
      std::push_heap(heap_.begin(), heap_.end(), After());
    }
    return true;
  }

  bool empty() const { return heap_.empty(); }
  const Cursor& top() const { return cursors_[heap_.front()]; }

  // Moves past the top entry; false (with error()) on a read failure.
  bool Pop() {
    std::pop_heap(heap_.begin(), heap_.end(), After());
    Cursor& cursor = cursors_[heap_.back()];
    cursor.at += kEntryHead + cursor.key.size();
    bool has = false;
    if (!Load(cursor, has)) return false;
    if (has) {
      std::push_heap(heap_.begin(), heap_.end(), After());
    } else {
      heap_.pop_back();
    }
    return true;
  }

  int error() const { return error_; }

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

  // Makes `count` bytes from `cursor.at` available in the buffer.
  bool Ensure(Cursor& cursor, std::size_t count) {
    if (cursor.size - cursor.at >= count) return true;
    const std::size_t left = cursor.size - cursor.at;
    std::memmove(cursor.buffer.data(), cursor.buffer.data() + cursor.at, left);
    cursor.at = 0;
    cursor.size = left;
    if (cursor.buffer.size() < count) cursor.buffer.resize(count);
    const auto room = static_cast<std::int64_t>(cursor.buffer.size() - left);
    const auto want = static_cast<std::size_t>(std::min(room, cursor.end - cursor.next));
    if (want > 0) {
      int error = 0;
      const long n = file_.ReadAt(cursor.next, cursor.buffer.data() + left, want, &error);
      if (n < 0) {
        error_ = error;
        return false;
      }
      cursor.next += n;
      cursor.size += static_cast<std::size_t>(n);
    }
    if (cursor.size - cursor.at < count) {
      error_ = EIO;  // the file ends inside an entry
      return false;
    }
    return true;
  }

  // Reads the entry at `cursor.at`; `has` false at the end of the run.
  bool Load(Cursor& cursor, bool& has) {
    has = false;
    if (cursor.at == cursor.size && cursor.next == cursor.end) return true;
    if (!Ensure(cursor, kEntryHead)) return false;
    const char* head = cursor.buffer.data() + cursor.at;
    const std::uint32_t record = GetU32(head);
    const std::uint32_t length = GetU32(head + 4);
    if (length > cursor.end - cursor.next + static_cast<std::int64_t>(cursor.size - cursor.at)) {
      error_ = EIO;  // longer than what is left of the run
      return false;
    }
    if (!Ensure(cursor, kEntryHead + length)) return false;
    cursor.record = record;
    cursor.key = std::string_view(cursor.buffer.data() + cursor.at + kEntryHead, length);
    has = true;
    return true;
  }

  SpillFile& file_;
  bool descending_;
  std::size_t buffer_;
  std::vector<Cursor> cursors_;
  std::vector<std::size_t> heap_;
  int error_ = 0;
};

SortKeyRuns::SortKeyRuns(FileSystem& fs, std::u16string folder, std::size_t budget, bool descending,
                         std::size_t fan_in)
    : fs_(fs),
      folder_(std::move(folder)),
      budget_(budget),
      descending_(descending),
      fan_in_(std::max<std::size_t>(fan_in, 2)) {}

SortKeyRuns::~SortKeyRuns() { Close(); }

void SortKeyRuns::Close() {
  merge_.reset();
  file_.reset();
  runs_.clear();
}

std::size_t SortKeyRuns::runs() const { return runs_.size(); }

bool SortKeyRuns::Fail(int error, const std::u16string& path) {
  error_ = error;
  error_path_ = path;
  return false;
}

std::size_t SortKeyRuns::ReadBufferBytes(std::size_t runs) const {
  // Half the budget for the read buffers, the rest for the write buffer and
  // what the caller keeps.
  const std::size_t share = budget_ / (2 * std::max<std::size_t>(runs, 1));
  return std::clamp(share, kMinBuffer, kMaxBuffer);
}

bool SortKeyRuns::NewFile(std::unique_ptr<SpillFile>& file) {
  file = std::make_unique<SpillFile>(fs_, std::clamp(budget_ / 4, kMinBuffer, kMaxBuffer));
  if (const int rc = file->Create(folder_); rc != 0) {
    const std::u16string path = file->path();
    file.reset();
    return Fail(rc, path);
  }
  return true;
}

bool SortKeyRuns::AddRun(const SortKeyTable& keys, const std::function<bool()>& stop) {
  if (!file_ && !NewFile(file_)) return false;
  Run run;
  run.offset = file_->size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % kStepKeys == kStepKeys - 1 && stop()) {
      stopped_ = true;
      return false;
    }
    key_.clear();
    keys.AppendKeyBytes(i, key_);
    std::string& out = file_->pending();
    PutU32(out, keys.record(i));
    PutU32(out, static_cast<std::uint32_t>(key_.size()));
    out.append(key_);
    if (const int rc = file_->FlushIfFull(); rc != 0) return Fail(rc, file_->path());
  }
  if (const int rc = file_->Flush(); rc != 0) return Fail(rc, file_->path());
  run.bytes = file_->size() - run.offset;
  runs_.push_back(run);
  keys_ += keys.size();
  return true;
}

bool SortKeyRuns::Reduce(const std::function<bool(std::uint64_t, std::uint64_t)>& step) {
  // Keys each pass writes: every key once per pass.
  std::uint64_t total = 0;
  for (std::size_t n = runs_.size(); n > fan_in_; n = (n + fan_in_ - 1) / fan_in_) total += keys_;
  std::uint64_t done = 0;
  while (runs_.size() > fan_in_) {
    std::unique_ptr<SpillFile> next;
    if (!NewFile(next)) return false;
    std::vector<Run> merged;
    for (std::size_t first = 0; first < runs_.size(); first += fan_in_) {
      const std::size_t last = std::min(runs_.size(), first + fan_in_);
      Merge merge(*file_, descending_, ReadBufferBytes(last - first));
      for (std::size_t r = first; r < last; ++r) {
        if (!merge.AddRun(runs_[r].offset, runs_[r].bytes))
          return Fail(merge.error(), file_->path());
      }
      Run run;
      run.offset = next->size();
      while (!merge.empty()) {
        const Merge::Cursor& top = merge.top();
        std::string& out = next->pending();
        PutU32(out, top.record);
        PutU32(out, static_cast<std::uint32_t>(top.key.size()));
        out.append(top.key);
        if (const int rc = next->FlushIfFull(); rc != 0) return Fail(rc, next->path());
        if (!merge.Pop()) return Fail(merge.error(), file_->path());
        if (++done % kStepKeys == 0 && !step(done, total)) {
          stopped_ = true;
          return false;
        }
      }
      if (const int rc = next->Flush(); rc != 0) return Fail(rc, next->path());
      run.bytes = next->size() - run.offset;
      merged.push_back(run);
    }
    file_ = std::move(next);  // the old file goes
    runs_ = std::move(merged);
  }
  return true;
}

bool SortKeyRuns::StartMerge() {
  merge_.reset();
  if (!file_) return true;  // no run: nothing to give
  merge_ = std::make_unique<Merge>(*file_, descending_, ReadBufferBytes(runs_.size()));
  for (const Run& run : runs_) {
    if (!merge_->AddRun(run.offset, run.bytes)) return Fail(merge_->error(), file_->path());
  }
  return true;
}

bool SortKeyRuns::Next(std::size_t count, std::vector<std::uint32_t>& records) {
  records.clear();
  if (!merge_) return true;
  while (records.size() < count && !merge_->empty()) {
    records.push_back(merge_->top().record);
    if (!merge_->Pop()) return Fail(merge_->error(), file_->path());
  }
  return true;
}

}  // namespace plk

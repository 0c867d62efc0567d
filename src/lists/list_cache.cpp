#include "lists/list_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <limits>

#include "app/text.h"
#include "app/write_path.h"
#include "lists/guarded_memory.h"
#include "lists/job_clock.h"
#include "lists/line_end.h"
#include "lists/list_job.h"
#include "lists/mapped_list_file.h"

namespace plk {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kShortRecord = 20;
constexpr std::size_t kLongRecord = 24;  // with the name span
constexpr std::size_t kChecksumSize = 4;

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

void PutLe(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLe(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// Decodes the record at `in` (its name span included when its flags have
// the name flag) and returns its size in bytes.
std::size_t DecodeRecord(const unsigned char* in, AddressLine& record) {
  record.position = static_cast<std::int64_t>(GetLe(in, 8));
  record.key = static_cast<std::uint32_t>(GetLe(in + 8, 4));
  record.flags = static_cast<std::uint32_t>(GetLe(in + 12, 4));
  const auto address_span = static_cast<std::uint32_t>(GetLe(in + 16, 4));
  record.address_offset = static_cast<std::uint16_t>(address_span & 0xFFFF);
  record.address_length = static_cast<std::uint16_t>(address_span >> 16);
  record.name_offset = 0;
  record.name_length = 0;
  if ((record.flags & kNameFlag) == 0) return kShortRecord;
  const auto name_span = static_cast<std::uint32_t>(GetLe(in + kShortRecord, 4));
  record.name_offset = static_cast<std::uint16_t>(name_span & 0xFFFF);
  record.name_length = static_cast<std::uint16_t>(name_span >> 16);
  return kLongRecord;
}

// The checks of records read from a cache against the list they claim to
// describe: a cache that is not a parse of these bytes is not used.
struct RecordCheck {
  const PackedAddressLine* records = nullptr;
  std::size_t count = 0;  // records read so far
  // The records to check: [first, stop). Each needs the position of the one
  // after it (or the list's end after the last record of the cache).
  std::size_t first = 0;
  std::size_t stop = 0;
  const char* data = nullptr;  // the list's mapped bytes
  std::size_t size = 0;
  bool utf16 = false;
  char line_break = '\n';  // CR in a CR list (line_end.h)
  bool fits = false;
};

// Whether a line of the list begins at `pos`: the list's start, or just
// after its line break (LF, or CR in a CR list; in UTF-16 that unit at an
// even offset).
bool IsLineStart(const RecordCheck& c, std::size_t pos) {
  if (pos == 0) return true;
  if (c.utf16) return pos % 2 == 0 && c.data[pos - 2] == c.line_break && c.data[pos - 1] == '\0';
  return c.data[pos - 1] == c.line_break;
}

// How many UTF-16 units the line that begins at `pos` can hold at most: its
// bytes up to (not including) its line end, less a leading byte-order mark
// in UTF-16. A line of n bytes decodes to at most n units in any byte
// encoding read.
std::size_t MaxLineUnits(const RecordCheck& c, std::size_t pos, std::size_t limit) {
  std::size_t end = limit;
  if (c.utf16) {
    for (std::size_t i = pos; i + 1 < limit; i += 2) {
      if (c.data[i] == c.line_break && c.data[i + 1] == '\0') {
        end = i;
        break;
      }
    }
    std::size_t bytes = end - pos;
    if (bytes >= 2 && c.data[end - 2] == '\r' && c.data[end - 1] == '\0') bytes -= 2;
    if (pos == 0 && bytes >= 2) bytes -= 2;  // FF FE
    return bytes / 2;
  }
  if (const void* hit = std::memchr(c.data + pos, c.line_break, limit - pos)) {
    end = static_cast<std::size_t>(static_cast<const char*>(hit) - c.data);
  }
  std::size_t bytes = end - pos;
  if (bytes >= 1 && c.data[end - 1] == '\r') --bytes;
  return bytes;
}

// Runs inside a guarded pass: the list may shrink under its mapping. Plain
// data only (see GuardedRun).
void CheckRecords(void* context) {
  RecordCheck& c = *static_cast<RecordCheck*>(context);
  c.fits = false;
  for (std::size_t i = c.first; i < c.stop; ++i) {
    const AddressLine r = c.records[i];
    const std::int64_t next =
        i + 1 < c.count ? c.records[i + 1].position() : static_cast<std::int64_t>(c.size);
    if (r.position < 0 || r.position >= static_cast<std::int64_t>(c.size) || next <= r.position ||
        next > static_cast<std::int64_t>(c.size)) {
      return;
    }
    if ((r.flags & ~0xFu) != 0) return;
    const std::uint32_t form = r.flags & 7u;
    if (form != 0 && form != (kAngleFlag | kNameFlag) &&
        form != (kAngleFlag | kNameFlag | kQuotedNameFlag)) {
      return;
    }
    if (((r.flags & kNameFlag) != 0) != (r.name_length != 0)) return;
    if (r.address_length < 6 || r.address_length >= kMaxAddressLength) return;
    const auto pos = static_cast<std::size_t>(r.position);
    if (!IsLineStart(c, pos)) return;
    const std::size_t units = MaxLineUnits(c, pos, static_cast<std::size_t>(next));
    if (std::size_t{r.address_offset} + r.address_length > units) return;
    if (r.name_length != 0 && std::size_t{r.name_offset} + r.name_length > units) return;
  }
  c.fits = true;
}

// Checks the records of a cache against the list while they are read, a
// batch at a time, so that each record is checked while it is still in the
// cache lines that reading it brought, and releases the list's mapped pages
// behind the records checked: the check reads every line of the list once,
// and keeping those pages would make the whole list resident for the rest of
// the job.
class RecordChecker {
 public:
  explicit RecordChecker(const MappedListFile& text) {
    check_.data = text.data();
    check_.size = static_cast<std::size_t>(text.size());
    check_.utf16 = text.unicode();
    check_.line_break = LineBreakByte(text.cr_list());
  }
  ~RecordChecker() { Release(check_.size); }

  // Checks every record of `records` but the last, which needs the position
  // of the next; false at the first one that does not fit the list.
  bool CheckAllButLast(const RecordList& records) {
    return records.empty() || Check(records, records.size() - 1);
  }
  // Checks what is left once the cache's records are all read.
  bool CheckRest(const RecordList& records) {
    if (check_.data == nullptr) return records.empty();
    return Check(records, records.size());
  }

 private:
  bool Check(const RecordList& records, std::size_t stop) {
    if (check_.data == nullptr) return records.empty();
    if (stop <= checked_) return true;
    check_.records = records.data();
    check_.count = records.size();
    check_.first = checked_;
    check_.stop = stop;
    if (!GuardedRun(CheckRecords, &check_) || !check_.fits) return false;
    checked_ = stop;
    // A later check reads from two bytes before the line of the first
    // record it checks; positions only grow.
    if (stop < records.size()) {
      const auto next = static_cast<std::size_t>(records[stop].position());
      Release(next > 2 ? next - 2 : 0);
    }
    return true;
  }

  // Drops the mapped pages of the list below `end` that this check has not
  // dropped yet (they stay in the page cache).
  void Release(std::size_t end) {
    if (check_.data == nullptr) return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    end = std::min(end, check_.size) / page * page;
    if (end <= released_) return;
    ::madvise(const_cast<char*>(check_.data) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
  }

  RecordCheck check_;
  std::size_t checked_ = 0;
  std::size_t released_ = 0;
};

// Records checked in one guarded pass (about 400 KB of records, and about as much of the list).
constexpr std::size_t kCheckBatch = 1 << 14;

enum class RecordsRead { kIntact, kDamaged, kStopped };

// Reads the records of `cache` (its header read) into `records`, checking
// them against the list `text` maps as they come, then the checksum. Steps
// the job's progress when `report_progress`, else only waits while it is
// paused.
RecordsRead ReadCheckedRecords(ListCacheReader& cache, const MappedListFile& text,
                               RecordList& records, ListJob& job, bool report_progress) {
  const std::int64_t length = text.size();
  std::int32_t count = 0;
  bool usable = cache.ReadCount(count) && count > 0 && count <= length;
  if (usable) records.reserve(static_cast<std::size_t>(count));
  int last = -1;
  RecordChecker checker(text);
  // The stop flag is looked at every 4,096 records: a call through the job
  // for every record was a measurable share of the read.
  for (std::int32_t i = 0; usable && i < count && (i % 4096 != 0 || !job.stop_requested()); ++i) {
    AddressLine record;
    // A record that the record list cannot hold as read is not a parse of
    // this program's either.
    if (!cache.ReadRecord(record) || !PackedAddressLine::Fits(record)) {
      usable = false;
      break;
    }
    records.push_back(record);
    if (records.size() % kCheckBatch == 0) {
      if (!checker.CheckAllButLast(records)) {
        usable = false;
        break;
      }
      if (!report_progress) job.WaitWhilePaused();
    }
    if (report_progress) {
      job.StepProgress(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(count), last);
    }
  }
  if (job.stop_requested()) return RecordsRead::kStopped;
  if (usable && cache.ReadChecksum() && checker.CheckRest(records)) return RecordsRead::kIntact;
  return RecordsRead::kDamaged;
}

}  // namespace

std::u16string CachePathFor(const std::u16string& list_path) { return list_path + u".plkcache"; }

bool ListCacheReader::Open(const std::u16string& path) {
  int error = 0;
  file_ = fs_.Open(PathFromUtf16(path), O_RDONLY, 0, &error);
  if (!file_) return false;
  const FileStatus status = file_->Stat();
  if (!status.is_regular) {
    file_.reset();
    return false;
  }
  size_ = status.size;
  buffer_.resize(kBufferSize);
  return true;
}

bool ListCacheReader::Read(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    if (pos_ == end_) {
      int error = 0;
      const long n = file_->Read(buffer_.data(), buffer_.size(), &error);
      if (n <= 0) return false;
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      // The checksum covers every byte before the last four, taken here
      // once per block rather than once per record.
      const std::int64_t covered = size_ - static_cast<std::int64_t>(kChecksumSize);
      if (filled_ < covered) {
        const std::int64_t take = std::min<std::int64_t>(n, covered - filled_);
        crc_ = Crc32(crc_, buffer_.data(), static_cast<std::size_t>(take));
      }
      filled_ += n;
    }
    const std::size_t take = std::min(size, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, take);
    pos_ += take;
    out += take;
    size -= take;
    consumed_ += static_cast<std::int64_t>(take);
  }
  return true;
}

bool ListCacheReader::ReadHeader(std::u16string& header) {
  unsigned char mark[3];
  if (!file_ || !Read(mark, 3) || mark[0] != 0xFF || mark[1] != 0xFE || mark[2] != 0xFF) {
    return false;
  }
  // The archive's string length: a byte, or 0xFF and a 16-bit length, or
  // 0xFFFF and a 32-bit length.
  unsigned char byte;
  if (!Read(&byte, 1)) return false;
  std::uint64_t length = byte;
  if (byte == 0xFF) {
    unsigned char word[2];
    if (!Read(word, 2)) return false;
    length = GetLe(word, 2);
    if (length == 0xFFFF) {
      unsigned char dword[4];
      if (!Read(dword, 4)) return false;
      length = GetLe(dword, 4);
    }
  }
  if (length > 4096) return false;  // no header of ours is that long
  std::vector<unsigned char> text(static_cast<std::size_t>(length) * 2);
  if (!Read(text.data(), text.size())) return false;
  header.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < header.size(); ++i) {
    header[i] = static_cast<char16_t>(GetLe(text.data() + 2 * i, 2));
  }
  return true;
}

bool ListCacheReader::ReadCount(std::int32_t& count) {
  unsigned char bytes[4];
  if (!Read(bytes, 4)) return false;
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(bytes, 4)));
  // Every record takes at least 20 bytes of what is left of the file before
  // its checksum.
  return count >= 0 && static_cast<std::int64_t>(count) * static_cast<std::int64_t>(kShortRecord) <=
                           size_ - consumed_ - static_cast<std::int64_t>(kChecksumSize);
}

bool ListCacheReader::ReadRecord(AddressLine& record) {
  if (end_ - pos_ >= kLongRecord) {
    // The whole record is in the buffer: decoded where it lies.
    const std::size_t size = DecodeRecord(buffer_.data() + pos_, record);
    pos_ += size;
    consumed_ += static_cast<std::int64_t>(size);
    return true;
  }
  unsigned char bytes[kLongRecord];
  if (!Read(bytes, kShortRecord)) return false;
  if ((GetLe(bytes + 12, 4) & kNameFlag) != 0 && !Read(bytes + kShortRecord, 4)) return false;
  DecodeRecord(bytes, record);
  return true;
}

bool ListCacheReader::ReadChecksum() {
  if (consumed_ != size_ - static_cast<std::int64_t>(kChecksumSize)) return false;
  const std::uint32_t computed = crc_;
  unsigned char bytes[kChecksumSize];
  if (!Read(bytes, kChecksumSize)) return false;
  // Nothing may follow: the file must end where its size said it would.
  unsigned char extra;
  int error = 0;
  if (pos_ != end_ || file_->Read(&extra, 1, &error) != 0) return false;
  return static_cast<std::uint32_t>(GetLe(bytes, 4)) == computed;
}

bool ListCacheReader::AtEnd() { return consumed_ == size_; }

bool ListCacheWriter::Create(const std::u16string& path) {
  error_ = file_.Create(PathFromUtf16(path));
  if (error_ != 0) return false;
  buffer_.reserve(kBufferSize);
  return true;
}

void ListCacheWriter::Put(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= kBufferSize) Flush();
}

bool ListCacheWriter::Flush() {
  crc_ = Crc32(crc_, buffer_.data(), buffer_.size());
  const int rc = file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return rc == 0;
}

void ListCacheWriter::WriteHeader(const std::u16string& header) {
  const unsigned char mark[4] = {0xFF, 0xFE, 0xFF, static_cast<unsigned char>(header.size())};
  Put(mark, sizeof mark);
  for (char16_t c : header) {
    unsigned char unit[2];
    PutLe(unit, c, 2);
    Put(unit, 2);
  }
}

void ListCacheWriter::WriteCount(std::int32_t count) {
  unsigned char bytes[4];
  PutLe(bytes, static_cast<std::uint32_t>(count), 4);
  Put(bytes, 4);
}

void ListCacheWriter::WriteRecord(const AddressLine& record) {
  unsigned char bytes[24];
  PutLe(bytes, static_cast<std::uint64_t>(record.position), 8);
  PutLe(bytes + 8, record.key, 4);
  PutLe(bytes + 12, record.flags, 4);
  PutLe(bytes + 16,
        record.address_offset | (static_cast<std::uint32_t>(record.address_length) << 16), 4);
  std::size_t size = kShortRecord;
  if (record.flags & kNameFlag) {
    PutLe(bytes + 20, record.name_offset | (static_cast<std::uint32_t>(record.name_length) << 16),
          4);
    size = 24;
  }
  Put(bytes, size);
}

// A failed write sticks in the ReplacingFile, whose Commit then fails and
// removes the temporary file.
bool ListCacheWriter::Commit(mode_t mode_limit) {
  Flush();
  unsigned char checksum[kChecksumSize];
  PutLe(checksum, crc_, 4);
  Put(checksum, sizeof checksum);
  Flush();
  ReplaceOptions options;
  options.mode_limit = mode_limit;
  error_ = file_.Commit(options);
  return error_ == 0;
}

void ListCacheWriter::Abandon() {
  buffer_.clear();
  file_.Abandon();
}

std::u16string FileListCache::Where(const std::u16string& list_path) const {
  return CachePathFor(list_path);
}

bool FileListCache::MayHave(const std::u16string& list_path) const {
  return fs_.Stat(PathFromUtf16(CachePathFor(list_path))).exists;
}

bool FileListCache::Load(const std::u16string& list_path, const std::u16string& digest,
                         const MappedListFile& text, RecordList& records, ListJob& job) {
  records.clear();
  const std::u16string cache_path = CachePathFor(list_path);
  ListCacheReader cache(fs_);
  if (!cache.Open(cache_path)) return false;  // none there (or not a file)
  std::u16string found;
  if (!cache.ReadHeader(found)) {
    job.Log(ids::kCacheDamaged, cache_path);
    return false;
  }
  if (found != digest) return false;  // made for other bytes: the list changed
  job.SetStatus(ids::kLoadingCacheFile);
  job.Log(ids::kLoadingFileCache, cache_path);
  const RecordsRead read = ReadCheckedRecords(cache, text, records, job, true);
  if (read == RecordsRead::kStopped) {
    RecordList().swap(records);
    return false;
  }
  if (read == RecordsRead::kIntact) return true;
  // Damaged: forget it; the caller parses the list and writes a new one.
  job.Log(ids::kCacheDamaged, cache_path);
  RecordList().swap(records);
  return false;
}

CacheReadAhead ListCache::ReadAhead(const std::u16string&, const MappedListFile&, RecordList&,
                                    ListJob&) {
  return {};
}

bool ListCache::FinishLoad(const std::u16string& list_path, const std::u16string& digest,
                           const CacheReadAhead& ahead, const MappedListFile& text,
                           RecordList& records, ListJob& job) {
  using State = CacheReadAhead::State;
  if (ahead.state == State::kNotRead) return Load(list_path, digest, text, records, job);
  // The reports Load makes, in its order, now that the digest is known.
  bool loaded = false;
  if (ahead.state == State::kBadHeader) {
    job.Log(ids::kCacheDamaged, Where(list_path));
  } else if (ahead.state == State::kRead && ahead.header == digest) {
    job.SetStatus(ids::kLoadingCacheFile);
    job.Log(ids::kLoadingFileCache, Where(list_path));
    loaded = ahead.intact && !ahead.stopped;
    if (!loaded && !ahead.stopped) job.Log(ids::kCacheDamaged, Where(list_path));
  }
  if (!loaded) RecordList().swap(records);
  return loaded;
}

CacheReadAhead FileListCache::ReadAhead(const std::u16string& list_path, const MappedListFile& text,
                                        RecordList& records, ListJob& job) {
  records.clear();
  CacheReadAhead ahead;
  ahead.state = CacheReadAhead::State::kNone;
  ListCacheReader cache(fs_);
  if (!cache.Open(CachePathFor(list_path))) return ahead;
  if (!cache.ReadHeader(ahead.header)) {
    ahead.state = CacheReadAhead::State::kBadHeader;
    return ahead;
  }
  ahead.state = CacheReadAhead::State::kRead;
  const RecordsRead read = ReadCheckedRecords(cache, text, records, job, false);
  ahead.intact = read == RecordsRead::kIntact;
  ahead.stopped = read == RecordsRead::kStopped;
  if (!ahead.intact) RecordList().swap(records);
  return ahead;
}

bool FileListCache::Save(const std::u16string& list_path, const std::u16string& digest,
                         const RecordList& records, ListJob& job) {
  const std::u16string cache_path = CachePathFor(list_path);
  if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    job.Warn(ids::kCannotWriteCache, cache_path);
    return false;
  }
  // The cache is a path the user never named: another user's link there is
  // refused by name, before anything is written.
  std::filesystem::path resolved, refused_link;
  if (const int rc = ResolveForWriting(fs_, PathFromUtf16(cache_path), &resolved, &refused_link);
      rc != 0) {
    if (!refused_link.empty()) job.Warn(ids::kForeignLinkRefused, PathToUtf16(refused_link));
    job.WarnFailure(rc, ids::kCannotWriteCache, cache_path);
    return false;
  }
  ListCacheWriter writer(fs_);
  if (!writer.Create(cache_path)) {
    job.WarnFailure(writer.error(), ids::kCannotWriteCache, cache_path);
    return false;
  }
  const std::uint32_t start = TickCount();
  writer.WriteHeader(digest);
  writer.WriteCount(static_cast<std::int32_t>(records.size()));
  int last = -1;
  for (std::size_t i = 0; i < records.size() && !job.stop_requested(); ++i) {
    writer.WriteRecord(records[i]);
    job.StepProgress(i, records.size(), last);
  }
  if (job.stop_requested()) {
    writer.Abandon();
    job.Log(ids::kSaveCacheTime, SecondsSince(start));
    return false;
  }
  // The cache holds every address of the list: it is as private as the list.
  const bool saved = writer.Commit(CreateModeLike(fs_, PathFromUtf16(list_path)));
  job.Log(ids::kSaveCacheTime, SecondsSince(start));
  if (!saved) job.WarnFailure(writer.error(), ids::kCannotWriteCache, cache_path);
  return saved;
}

}  // namespace plk

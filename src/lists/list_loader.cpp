#include "lists/list_loader.h"

#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include "address/parser.h"
#include "app/text.h"
#include "lists/address_map.h"
#include "lists/digest_task.h"
#include "lists/job_clock.h"
#include "lists/line_chunk_source.h"
#include "lists/list_cache.h"
#include "lists/list_file.h"
#include "lists/list_job.h"
#include "lists/list_parse_target.h"
#include "lists/mapped_list_file.h"
#include "lists/md5.h"
#include "lists/parallel_list_parse.h"
#include "lists/rate_status.h"
#include "lists/streamed_copy.h"

namespace plk {

namespace {
// The header of a list's cache: its digest in hexadecimal; for a CR list the
// digest with every bit of its first byte turned, so that no cache of the
// same bytes read with LF line ends is ever taken for it; for a list parsed
// with the international syntax every bit of its second byte, so that a
// cache of one syntax is never taken for the other.
std::u16string CacheHeader(CQFSMD5::Digest digest, bool cr_list, AddressSyntax syntax) {
  if (cr_list) digest[0] = static_cast<unsigned char>(~digest[0]);
  if (syntax == AddressSyntax::kInternational) digest[1] = static_cast<unsigned char>(~digest[1]);
  return CQFSMD5::ToHex(digest);
}
}  // namespace

ListLoader::ListLoader(ListJob& job, FileSystem& fs, std::shared_ptr<const TextCodec> codec,
                       ListCache& cache, unsigned worker_count)
    : job_(job), fs_(fs), codec_(std::move(codec)), cache_(cache), worker_count_(worker_count) {
  // While memory is plenty: the digests of the lists need OpenSSL set up.
  CQFSMD5::Prepare();
}

ListLoader::~ListLoader() = default;

void ListLoader::ClearRecords() {
  RecordList().swap(records_);
  if (loaded_text_) loaded_text_->Close();
}

bool ListLoader::SameAsLoadedAddress(const AddressLine& record, std::u16string_view line,
                                     std::uint32_t index) {
  if (!loaded_text_) return false;
  return SameAsLoadedAddress(record, line, index, *loaded_text_, loaded_line_);
}

bool ListLoader::SameAsLoadedAddress(const AddressLine& record, std::u16string_view line,
                                     std::uint32_t index, MappedListFile& text,
                                     std::u16string& buffer) const {
  return ListParseTarget::SameAddress(records_, record.address_length, AddressText(record, line),
                                      index, text, buffer, syntax_);
}

void ListLoader::ReleaseLoadedPages() {
  if (loaded_text_) loaded_text_->ReleasePages();
}

void ListLoader::PrefetchLoadedLine(std::int64_t position) const {
  if (loaded_text_) loaded_text_->Prefetch(position);
}

std::uint32_t ListLoader::FindLoadedAddress(const AddressMap& map, const AddressLine& record,
                                            std::u16string_view line) {
  return map.Find(record.key,
                  [&](std::uint32_t index) { return SameAsLoadedAddress(record, line, index); });
}

bool ListLoader::LoadedListsUnchanged() {
  for (const ListStamp& stamp : loaded_lists_) {
    if (!SameFileVersion(stamp.status, fs_.Stat(PathFromUtf16(stamp.path)))) {
      job_.Log(ids::kFileChanged, stamp.path);
      return false;
    }
  }
  return true;
}

void ListLoader::StreamInto(const std::u16string& path, std::unique_ptr<StreamedCopy> copy) {
  uncached_.insert(path);
  streaming_[path] = std::move(copy);
}

bool ListLoader::MapLoadedTextTo(std::int64_t end) {
  if (!loaded_text_ || !loaded_text_->is_open()) return false;
  if (loaded_text_->size() >= end) return true;
  return loaded_text_->Grow() && loaded_text_->size() >= end;
}

bool ListLoader::LoadList(const std::u16string& path, AddressMap& map, MapNeed need) {
  try {
    return LoadListOnce(path, map, need);
  } catch (const std::bad_alloc&) {
    // The tables could not grow: give back what they hold, so that the job
    // can still report and clean up.
    ClearRecords();
    map.Clear();
    job_.NoteOutOfMemory();
    return false;
  }
}

bool ListLoader::LoadListOnce(const std::u16string& path, AddressMap& map, MapNeed need) {
  map.Clear();
  ClearRecords();
  if (auto streaming = streaming_.find(path); streaming != streaming_.end()) {
    std::unique_ptr<StreamedCopy> copy = std::move(streaming->second);
    streaming_.erase(streaming);
    if (worker_count_ > 1) return LoadStreamedList(path, std::move(copy), map);
    // One worker reads the list line by line from its file: the copy first.
    if (!copy->CopyRest()) return false;
  }
  CStdioFileEx list(codec_, &fs_);
  if (!list.Open(path,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    job_.LogFailure(list.error(), ids::kCannotOpenFileForCache, path);
    return false;
  }
  const std::int64_t length = list.GetLength();
  if (length <= 0) {
    job_.Log(ids::kEmptyFile, path);
    return false;
  }
  const FileStatus stamp = fs_.Stat(PathFromUtf16(path));

  job_.SetStatus(ids::kCheckingCacheFile);
  CQFSMD5::Digest digest{};
  std::uint64_t line_feeds = 0;
  bool hashed = false;
  // With several workers and no cache file to compare with, the digest is
  // taken while the list is parsed; it is only needed to write the cache.
  const bool parallel = worker_count_ > 1;
  // A copy of a list read from a pipe or a device has no cache: neither one
  // to read nor one to write, so no digest is taken.
  const bool cached = uncached_.count(path) == 0;
  std::optional<DigestTask> digest_task;
  // With several workers and a cache file there, the cache is read and
  // checked while the digest is taken on another thread; what was read is
  // used only when the digest then matches.
  bool read_ahead = false;
  if (!cached) {
    line_feeds = static_cast<std::uint64_t>(length) / 12;
  } else if (parallel && !cache_.MayHave(path)) {
    digest_task.emplace(&fs_, path);
  } else if (parallel) {
    // The digest alone: the line feeds are counted only when the list is
    // parsed after all, so that a cache that applies costs no count.
    digest_task.emplace(&fs_, path);
    read_ahead = true;
  } else {
    // Without a digest the cache can be neither trusted nor written.
    CQFSMD5 md5(&fs_);
    hashed = md5.HashFile(path, digest, &line_feeds);
    if (!hashed) line_feeds = static_cast<std::uint64_t>(length) / 12;
  }

  // Earlier lines are read again through a mapping, to compare addresses.
  if (!loaded_text_) loaded_text_ = std::make_unique<MappedListFile>();
  if (!loaded_text_->Open(path, codec_)) {
    // Without the text, keys could not be confirmed and no line would be
    // found a duplicate of another.
    job_.LogFailure(loaded_text_->error(), ids::kCannotReadFile, path);
    if (loaded_text_->error() == ENOMEM) job_.NoteOutOfMemory();  // no room for the mapping
    return false;
  }
  // The cache of a CR list is told apart from one that an older program
  // wrote for the same bytes, when it took the list for one long line.
  const bool cr_list = loaded_text_->cr_list();
  std::u16string header = CacheHeader(digest, cr_list, syntax_);

  // Try the cache.
  const std::uint32_t cache_start = TickCount();
  bool from_cache = false;
  if (read_ahead) {
    const CacheReadAhead ahead = cache_.ReadAhead(path, *loaded_text_, records_, job_);
    // The table is built from the records while the digest may still run;
    // it is dropped with them when the cache does not apply.
    if (ahead.state == CacheReadAhead::State::kRead && ahead.intact && !ahead.stopped &&
        need == MapNeed::kTable) {
      FillMapFromRecords(map);
    }
    hashed = digest_task->Wait(digest);
    const bool out_of_memory = digest_task->out_of_memory();
    digest_task.reset();
    if (out_of_memory) {
      ClearRecords();
      map.Clear();
      job_.NoteOutOfMemory();
      return false;
    }
    header = CacheHeader(digest, cr_list, syntax_);
    from_cache = hashed && cache_.FinishLoad(path, header, ahead, *loaded_text_, records_, job_);
    if (from_cache && ahead.state == CacheReadAhead::State::kNotRead && need == MapNeed::kTable) {
      FillMapFromRecords(map);
    }
    if (!from_cache) {
      RecordList().swap(records_);
      map.Clear();
      CQFSMD5 counter(&fs_);
      if (!hashed || !counter.CountLineFeeds(path, line_feeds)) {
        line_feeds = static_cast<std::uint64_t>(length) / 12;
      }
    }
  } else if (!digest_task && hashed && cache_.Load(path, header, *loaded_text_, records_, job_)) {
    if (need == MapNeed::kTable) FillMapFromRecords(map);
    from_cache = true;
  }
  if (from_cache) {
    const std::size_t distinct = need == MapNeed::kTable ? map.size() : CountUnmarkedRecords();
    job_.SetProgress(100);
    job_.Log(ids::kCacheLoadTime, SecondsSince(cache_start));
    job_.Log(ids::kCachedElementsLoaded, static_cast<std::uint64_t>(records_.size()));
    job_.Log(ids::kHashesLoaded, static_cast<int>(distinct),
             static_cast<int>(records_.size() - distinct));
    loaded_lists_.push_back({path, stamp});
    return true;
  }

  // Parse the list.
  const std::uint32_t start = TickCount();
  if (!digest_task && (cached || !parallel)) {
    records_.reserve(static_cast<std::size_t>(line_feeds) + 1);
    map.Reserve(static_cast<std::size_t>(line_feeds) + 1);
  }
  job_.SetStatus(ids::kCachingFile);
  job_.Log(ids::kCachingFileNamed, path);
  ListParseTarget target(records_, map, *loaded_text_, syntax_);
  bool read_ok = true;
  if (parallel) {
    const ListParseResult parsed =
        ParseListInParallel(job_, fs_, *codec_, worker_count_, path, length, target, start);
    read_ok = parsed.read_ok;
    if (parsed.out_of_memory) {
      list.Close();
      ClearRecords();
      map.Clear();
      job_.NoteOutOfMemory();
      return false;
    }
  } else {
    read_ok = ParseListOnOneThread(list, length, target, start);
  }
  const std::uint32_t skipped = target.skipped();
  list.Close();
  job_.SetProgress(100);
  job_.Log(ids::kLoadTime, SecondsSince(start));
  job_.Log(ids::kTotalLoaded, static_cast<int>(map.size()), static_cast<int>(skipped));
  if (!read_ok) {
    job_.Log(ids::kCannotReadFile, path);
    return false;
  }
  if (records_.empty() || job_.stop_requested()) return false;
  if (!SameFileVersion(stamp, fs_.Stat(PathFromUtf16(path)))) {
    job_.Log(ids::kFileChanged, path);
    return false;
  }
  loaded_lists_.push_back({path, stamp});
  if (digest_task) {
    hashed = digest_task->Wait(digest);
    if (digest_task->out_of_memory()) {
      ClearRecords();
      map.Clear();
      job_.NoteOutOfMemory();
      return false;
    }
    header = CacheHeader(digest, cr_list, syntax_);
  }

  if (!cached) return !job_.stop_requested();
  // Write the cache. It only saves time: when it cannot be written the job
  // goes on with the records it has.
  job_.LogText(u"Save cache");
  if (!hashed) {
    job_.Warn(ids::kCannotWriteCache, cache_.Where(path));
    return true;
  }
  cache_.Save(path, header, records_, job_);
  return !job_.stop_requested();
}

std::size_t ListLoader::CountUnmarkedRecords() const {
  std::size_t unmarked = 0;
  for (const PackedAddressLine& r : records_) unmarked += r.IsDuplicate() ? 0 : 1;
  return unmarked;
}

void ListLoader::FillMapFromRecords(AddressMap& map) {
  map.Reserve(CountUnmarkedRecords());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!records_[i].IsDuplicate()) map.InsertNew(records_[i].key(), static_cast<std::uint32_t>(i));
  }
}

bool ListLoader::LoadStreamedList(const std::u16string& path, std::unique_ptr<StreamedCopy> copy,
                                  AddressMap& map) {
  StreamedCopy& stream = *copy;  // the source below owns it from here on
  LineChunkSource source(fs_);
  // Waits for the first bytes, which tell the encoding and the line ends.
  if (!source.Open(std::move(copy))) {
    stream.LogFault();
    return false;
  }
  if (fs_.Stat(PathFromUtf16(path)).size <= 0) {
    if (stream.Finish()) job_.Log(ids::kEmptyFile, path);
    return false;
  }
  job_.SetStatus(ids::kCheckingCacheFile);
  // Earlier lines are read again through a mapping, which grows with the
  // copy as the parse goes on.
  if (!loaded_text_) loaded_text_ = std::make_unique<MappedListFile>();
  if (!loaded_text_->Open(path, codec_)) {
    job_.LogFailure(loaded_text_->error(), ids::kCannotReadFile, path);
    return false;
  }
  const std::uint32_t start = TickCount();
  job_.SetStatus(ids::kCachingFile);
  job_.Log(ids::kCachingFileNamed, path);
  ListParseTarget target(records_, map, *loaded_text_, syntax_);
  const ListParseResult parsed =
      ParseListInParallel(job_, *codec_, worker_count_, source, 0, target, start);
  if (parsed.out_of_memory) {
    // The parse ended before the list did: what it holds is not the list.
    ClearRecords();
    map.Clear();
    job_.NoteOutOfMemory();
    return false;
  }
  if (stream.failed()) {
    // The list could not be read to its end (a stop logs nothing here).
    stream.LogFault();
    return false;
  }
  job_.SetProgress(100);
  job_.Log(ids::kLoadTime, SecondsSince(start));
  job_.Log(ids::kTotalLoaded, static_cast<int>(map.size()), static_cast<int>(target.skipped()));
  if (!parsed.read_ok) {
    job_.Log(ids::kCannotReadFile, path);
    return false;
  }
  if (records_.empty() || job_.stop_requested()) return false;
  // The whole list has arrived: the copy is complete once it is closed.
  if (!stream.Finish()) return false;
  const FileStatus stamp = fs_.Stat(PathFromUtf16(path));
  if (!MapLoadedTextTo(stamp.size)) {
    job_.Log(ids::kCannotReadFile, path);
    return false;
  }
  loaded_lists_.push_back({path, stamp});
  return true;
}

bool ListLoader::ParseListOnOneThread(CStdioFileEx& list, std::int64_t length,
                                      ListParseTarget& target, std::uint32_t start) {
  list.Seek(0, CStdioFileEx::begin);
  AddressMap& map = target.map();
  const RecordList& records = target.records();
  RateStatus rate(job_, ids::kCachingFileRate, start);
  std::uint32_t line_number = 0;
  int last = -1;
  // Lines go through in small batches: parsing a whole batch first lets the
  // table slots, the earlier records and the earlier lines that the batch
  // will compare against be fetched from memory together instead of one
  // after another. The decisions are still taken line by line, in order.
  struct PendingLine {
    std::u16string text;
    AddressLine record;
    std::uint32_t number = 0;
    std::uint32_t earlier = AddressMap::kNotFound;
    bool valid = false;
  };
  constexpr std::size_t kBatch = 32;
  std::array<PendingLine, kBatch> batch;
  bool at_end = false;
  while (!at_end && !job_.stop_requested()) {
    std::size_t count = 0;
    for (; count < kBatch; ++count) {
      PendingLine& pending = batch[count];
      const std::int64_t position = list.GetPosition();
      if (!list.ReadLine(pending.text)) {
        at_end = true;
        break;
      }
      pending.number = ++line_number;
      pending.record = AddressLine();
      pending.record.position = position;
      pending.valid = plk::ParseLine(pending.text, pending.record, nullptr, syntax_);
      if (pending.valid) map.Prefetch(pending.record.key);
    }
    for (std::size_t b = 0; b < count; ++b) {
      PendingLine& pending = batch[b];
      pending.earlier = pending.valid ? map.PeekFirst(pending.record.key) : AddressMap::kNotFound;
      if (pending.earlier != AddressMap::kNotFound) __builtin_prefetch(&records[pending.earlier]);
    }
    for (std::size_t b = 0; b < count; ++b) {
      const PendingLine& pending = batch[b];
      if (pending.earlier == AddressMap::kNotFound) continue;
      const AddressLine other = records[pending.earlier];
      target.text().Prefetch(other.position);
      target.text().Prefetch(other.position + other.address_offset);
    }
    for (std::size_t b = 0; b < count; ++b) {
      const PendingLine& pending = batch[b];
      const std::u16string_view address =
          pending.valid ? AddressText(pending.record, pending.text) : std::u16string_view();
      if (target.AddLine(pending.valid, pending.record, address) ==
          ListParseTarget::LineKind::kInvalid) {
        job_.LogDetail(ids::kDetailInvalid, static_cast<int>(pending.number), pending.text);
      }
      rate.AfterLine(pending.number);
      job_.StepProgress(static_cast<std::uint64_t>(pending.record.position),
                        static_cast<std::uint64_t>(length), last);
      if (job_.stop_requested()) break;
    }
  }
  return !list.failed();
}

}  // namespace plk

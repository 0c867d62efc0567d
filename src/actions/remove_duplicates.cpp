#include "actions/remove_duplicates.h"

#include <algorithm>
#include <vector>

#include "actions/external_path.h"
#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "address/formatter.h"
#include "lists/address_map.h"

namespace plk {

bool RemoveDuplicates(JobContext& job) {
  if (NeedsExternalPath(job, job.source_path())) return RemoveDuplicatesExternally(job);
  AddressMap map;
  // The duplicate marks are all this action needs: a list loaded from its
  // cache builds no table, a parsed one drops it, and the mapped list goes
  // before the second pass.
  if (!job.LoadList(job.source_path(), map, ListLoader::MapNeed::kMarksOnly)) return false;
  map.Clear();
  job.ReleaseLoadedPages();

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.SetStatus(ids::kSavingResultFile);
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();

  // The records are in file order; a cursor pairs each line with its record
  // by the position where the line begins. Each worker keeps its own cursor
  // and finds its place again by a search when its lines jump ahead.
  const RecordList& records = job.records();
  constexpr std::uint8_t kSaved = kDedupeSaved;
  constexpr std::uint8_t kDropped = kDedupeDropped;
  constexpr std::uint8_t kInvalid = kDedupeInvalid;
  struct Cursor {
    std::size_t next = 0;
    std::u16string out;
  };
  std::vector<Cursor> cursors(job.worker_count());
  // The record of the line at `position`, or null for a line without a valid
  // address (the loader logged it as INV). The cursor stays on the record.
  auto find = [&records](Cursor& cursor, std::int64_t position) -> const PackedAddressLine* {
    if (cursor.next < records.size() && records[cursor.next].position() < position) {
      cursor.next = static_cast<std::size_t>(
          std::lower_bound(
              records.begin() + static_cast<std::ptrdiff_t>(cursor.next), records.end(), position,
              [](const PackedAddressLine& r, std::int64_t p) { return r.position() < p; }) -
          records.begin());
    }
    if (cursor.next >= records.size() || records[cursor.next].position() != position) {
      return nullptr;
    }
    return &records[cursor.next];
  };
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    Cursor& cursor = cursors[worker];
    const PackedAddressLine* packed = find(cursor, position);
    if (packed == nullptr) return DecideDedupeLine(job, nullptr, false, line, cursor.out, sink);
    ++cursor.next;
    const AddressLine record = packed->Unpack();
    return DecideDedupeLine(job, &record, packed->IsDuplicate(), line, cursor.out, sink);
  };
  // Without the text: lines without an address, duplicates when no detail
  // line is written for them, and lines that are their address alone.
  const bool details = job.detail_logging();
  auto glance = [&](unsigned worker, std::string_view bytes, bool bytes_are_text,
                    std::int64_t position) -> LineGlance {
    Cursor& cursor = cursors[worker];
    const PackedAddressLine* record = find(cursor, position);
    if (record == nullptr) return {kInvalid, false};
    if (record->IsDuplicate()) {
      if (details) return LineGlance::Decode();
      ++cursor.next;
      return {kDropped, false};
    }
    if (bytes_are_text && FormatsAsItsLine(record->Unpack(), bytes.size())) {
      ++cursor.next;
      return {kSaved, true};
    }
    return LineGlance::Decode();
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts, glance);
  return FinishDedupePass(job, pass, counts);
}

std::uint8_t DecideDedupeLine(const JobContext& job, const AddressLine* record, bool duplicate,
                              std::u16string_view line, std::u16string& out, LineSink& sink) {
  if (record == nullptr) return kDedupeInvalid;
  if (duplicate) {
    sink.Detail(ids::kDetailDuplicate, line);
    return kDedupeDropped;
  }
  if (!job.FormatLine(*record, line, out)) return kDedupeInvalid;  // does not fit its line
  sink.Write(out);
  return kDedupeSaved;
}

bool FinishDedupePass(JobContext& job, SourcePass& pass, const LineCounts& counts) {
  const std::uint32_t saved = counts[kDedupeSaved];
  const std::uint32_t duplicates = counts[kDedupeDropped];
  const std::uint32_t invalid = counts[kDedupeInvalid];
  const std::uint32_t dropped = duplicates + invalid;

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // The summary counts what was written, also after a stop; a failed read or
  // write (closing the files tells of it now) leaves no result to speak of.
  if (pass.Close()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(saved));
    job.Log(ids::kDuplicatesFiltered, static_cast<int>(dropped));
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    tally.lines_written = saved;
    tally.duplicates_removed = duplicates;
    tally.invalid_lines = invalid;
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk

/*
 * Adds names to a source list by letting lines of a donor list take the place of lines with the
 * same address. The donor list is loaded into a map and its records first; then the source is
 * streamed, and each parsed address is looked up there. DonorReplaces picks the winner from the
 * two records alone, and DecideRichLine fetches the donor text and writes the output. A donor
 * fault ends the loop early, and RichPassCommits turns the counts and that fault into the log, the
 * tally and the verdict that CloseAndCommit receives.
 */
#include "actions/make_rich.h"

#include <cerrno>

#include "actions/external_path.h"
#include "actions/source_pass.h"
#include "app/text.h"
#include "lists/address_map.h"
#include "lists/mapped_list_file.h"

namespace plk {

// Only the names are compared; the caller has already matched the addresses. With kLongerName the
// test is strict: a donor name of length 6 replaces one of length 5, but 5 against 5 keeps the
// source line.
bool DonorReplaces(NameChange change_type, const AddressLine& donor, const AddressLine& source) {
  switch (change_type) {
    case NameChange::kOnlyUnnamed:
      return donor.HasName() && !source.HasName();
    case NameChange::kLongerName:
      return donor.name_length > source.name_length;
    case NameChange::kReplaceAll:
      return donor.HasName();
    default:
      return false;
  }
}

bool MakeRich(JobContext& job) {
  // Asked before LoadList, so a donor list that needs the external path is not first loaded into
  // tables here.
  if (NeedsExternalPath(job, job.options<RichOptions>().donor)) return MakeRichExternally(job);
  const std::u16string donor_path = job.options<RichOptions>().donor;
  AddressMap map;
  if (!job.LoadList(donor_path, map)) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;

  // Donor lines are read again by their position, only for the lines that
  // take a source line's place.
  MappedListFile donor;
  if (!donor.Open(donor_path, job.codec())) {
    job.LogFailure(donor.error(), ids::kCannotOpenDonorFile, donor_path);
    if (donor.error() == ENOMEM) job.job().NoteOutOfMemory();  // no room for the mapping
    // The source pass is already open, so from here on every exit goes through CloseAndCommit,
    // with false to give up the result.
    return pass.CloseAndCommit(false);
  }
  if (donor.size() == 0) {
    job.Log(ids::kEmptyDonorFile, donor_path);
    donor.Close();
    return pass.CloseAndCommit(false);
  }

  const NameChange change_type = job.options<RichOptions>().change_type;
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();

  const RecordList& records = job.records();
  LineCounts counts{};
  std::uint8_t fault = kRichWritten;
  std::int64_t fault_position = 0;
  std::u16string donor_line;
  std::u16string out;
  line_pass_internal::DirectSink sink(job, pass);
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const bool valid = job.ParseLine(line, record);
    const std::uint32_t index =
        valid ? job.FindLoadedAddress(map, record, line) : AddressMap::kNotFound;
    // Filled only when the donor line replaces. A fault kind can come only from a non-null donor,
    // so given.position below is then the position of a real donor line.
    AddressLine given;
    const bool replaces =
        index != AddressMap::kNotFound && DonorReplaces(change_type, records[index], record);
    if (replaces) given = records[index];
    const std::uint8_t kind = DecideRichLine(job, valid, record, replaces ? &given : nullptr, line,
                                             donor, donor_line, out, sink);
    // Leaves before the count and AfterLine, so the faulty line appears in no total.
    if (kind == kRichDonorUnreadable || kind == kRichDonorChanged) {
      fault = kind;
      fault_position = given.position;
      break;
    }
    ++counts[kind];
    pass.AfterLine();
  }

  const bool move = RichPassCommits(job, pass, counts, fault, fault_position, donor_path);
  donor.Close();
  return pass.CloseAndCommit(move);
}

std::uint8_t DecideRichLine(const JobContext& job, bool valid, const AddressLine& record,
                            const AddressLine* donor, std::u16string_view line,
                            MappedListFile& donor_text, std::u16string& donor_line,
                            std::u16string& out, LineSink& sink) {
  if (donor != nullptr) {
    if (!donor_text.ReadLineAt(donor->position, donor_line)) return kRichDonorUnreadable;
    // The record's spans date from loading, so they are tried on the text just read before
    // anything is written. A mismatch ends the pass instead of skipping the line.
    if (!job.SameAddressText(AddressText(*donor, donor_line), AddressText(record, line)) ||
        !job.FormatLine(*donor, donor_line, out)) {
      // The line at that position no longer holds the address loaded.
      return kRichDonorChanged;
    }
    sink.Detail(ids::kDetailChanged, line);
    sink.Write(out);
    return kRichMadeRich;
  }
  // A valid address is not enough: a line that FormatLine refuses is also skipped and reported as
  // invalid.
  if (valid && job.FormatLine(record, line, out)) {
    sink.Write(out);
    return kRichWritten;
  }
  sink.Detail(ids::kDetailInvalid, line);
  return kRichSkipped;
}

// With 6 lines written as they were, 3 made rich and 1 skipped, the log and tally show 9 written,
// 3 rich and 1 invalid.
bool RichPassCommits(JobContext& job, SourcePass& pass, const LineCounts& counts,
                     std::uint8_t fault, std::int64_t fault_position,
                     const std::u16string& donor_path) {
  const std::uint32_t made_rich = counts[kRichMadeRich];
  const std::uint32_t written = counts[kRichWritten] + made_rich;
  const std::uint32_t skipped = counts[kRichSkipped];

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());

  // Closing checks that the lists the job loaded are unchanged (and tells
  // when they are not); a donor line found wrong without that is told here.
  bool sound = pass.Close();
  if (sound && fault == kRichDonorUnreadable) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(fault_position), donor_path);
  } else if (sound && fault == kRichDonorChanged) {
    job.Log(ids::kFileChanged, donor_path);
  }
  sound = sound && fault == kRichWritten;

  if (!sound || job.stop_requested()) return false;
  // Returns before the tally is filled, since nothing will be committed.
  if (made_rich == 0) {
    job.Log(ids::kNoNewNames);
    return false;
  }
  job.Log(ids::kEmailsBecameRich, static_cast<int>(made_rich));
  job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
  if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
  JobTally& tally = job.tally();
  tally.lines_read = pass.number();
  tally.lines_written = written;
  tally.invalid_lines = skipped;
  return true;
}

}  // namespace plk

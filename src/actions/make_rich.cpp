#include "actions/make_rich.h"

#include <cerrno>

#include "actions/external_path.h"
#include "actions/source_pass.h"
#include "app/text.h"
#include "lists/address_map.h"
#include "lists/mapped_list_file.h"

namespace plk {
namespace {

// Why a donor line could not be used.
enum class DonorFault { kNone, kUnreadable, kChanged };

}  // namespace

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
  std::uint32_t made_rich = 0;
  std::uint32_t written = 0;
  std::uint32_t skipped = 0;
  DonorFault fault = DonorFault::kNone;
  std::int64_t fault_position = 0;
  std::u16string donor_line;
  std::u16string out;
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const bool valid = job.ParseLine(line, record);
    const std::uint32_t index =
        valid ? job.FindLoadedAddress(map, record, line) : AddressMap::kNotFound;
    if (index != AddressMap::kNotFound && DonorReplaces(change_type, records[index], record)) {
      const AddressLine& given = records[index];
      if (!donor.ReadLineAt(given.position, donor_line)) {
        fault = DonorFault::kUnreadable;
      } else if (!EqualsNoCase(AddressText(given, donor_line), AddressText(record, line)) ||
                 !job.FormatLine(given, donor_line, out)) {
        // The line at that position no longer holds the address loaded.
        fault = DonorFault::kChanged;
      }
      if (fault != DonorFault::kNone) {
        fault_position = given.position;
        break;
      }
      job.LogDetail(ids::kDetailChanged, static_cast<int>(pass.number()), line);
      ++made_rich;
      pass.Write(out);
      ++written;
    } else if (valid && job.FormatLine(record, line, out)) {
      pass.Write(out);
      ++written;
    } else {
      job.LogDetail(ids::kDetailInvalid, static_cast<int>(pass.number()), line);
      ++skipped;
    }
    pass.AfterLine();
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());

  // Closing checks that the lists the job loaded are unchanged (and tells
  // when they are not); a donor line found wrong without that is told here.
  bool sound = pass.Close();
  if (sound && fault == DonorFault::kUnreadable) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(fault_position), donor_path);
  } else if (sound && fault == DonorFault::kChanged) {
    job.Log(ids::kFileChanged, donor_path);
  }
  sound = sound && fault == DonorFault::kNone;

  bool move = false;
  if (sound && !job.stop_requested()) {
    if (made_rich > 0) {
      job.Log(ids::kEmailsBecameRich, static_cast<int>(made_rich));
      job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
      if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
      JobTally& tally = job.tally();
      tally.lines_read = pass.number();
      tally.lines_written = written;
      tally.invalid_lines = skipped;
      move = true;
    } else {
      job.Log(ids::kNoNewNames);
    }
  }
  donor.Close();
  return pass.CloseAndCommit(move);
}

}  // namespace plk

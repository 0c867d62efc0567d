/*
 * Drops from the source stream the lines whose address stands in a loaded exclude list.
 * ExcludeList first settles whether the external path takes the whole job; if not, it loads the
 * address map before it opens the source. RunLinePass then calls the decision with a worker
 * number, which selects that worker's own Reader, while the map is shared and just looked up. The
 * kinds returned for the lines arrive as counts, from which FinishExcludePass makes the summary
 * and the tally.
 */
#include "actions/exclude_list.h"

#include <cerrno>
#include <vector>

#include "actions/external_path.h"
#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "lists/address_map.h"
#include "lists/mapped_list_file.h"

namespace plk {

bool ExcludeList(JobContext& job) {
  const std::u16string exclude_path = job.options<ExcludeOptions>().exclude;
  if (NeedsExternalPath(job, exclude_path)) return ExcludeListExternally(job);
  AddressMap map;
  if (!job.LoadList(exclude_path, map)) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.Log(ids::kSavingToTempFile);
  job.SetStatus(ids::kSavingResultFile);
  pass.StartClock();

  // Each worker reads the exclude list's lines through a mapping of its own.
  struct Reader {
    MappedListFile text;
    std::u16string buffer;
    std::u16string out;
  };
  std::vector<Reader> readers(job.worker_count());
  for (Reader& reader : readers) {
    if (!reader.text.Open(job.loaded_list_path(), job.codec())) {
      job.LogFailure(reader.text.error(), ids::kCannotReadFile, job.loaded_list_path());
      if (reader.text.error() == ENOMEM) job.job().NoteOutOfMemory();  // no room for the mapping
      // The pass is already open here, so it must be ended through CloseAndCommit; false asks for
      // no commit.
      return pass.CloseAndCommit(false);
    }
  }
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    Reader& reader = readers[worker];
    AddressLine record;
    record.position = position;
    const bool valid = job.ParseLine(line, record);
    // An invalid line skips the lookup, since its record holds no usable key. The callback
    // compares the address text for a stored index, so an equal key alone does not exclude a line.
    const bool excluded = valid && map.Find(record.key, [&](std::uint32_t index) {
      return job.SameAsLoadedAddress(record, line, index, reader.text, reader.buffer);
    }) != AddressMap::kNotFound;
    return DecideExcludeLine(job, valid, record, excluded, line, reader.out, sink);
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);
  return FinishExcludePass(job, pass, counts);
}

std::uint8_t DecideExcludeLine(const JobContext& job, bool valid, const AddressLine& record,
                               bool excluded, std::u16string_view line, std::u16string& out,
                               LineSink& sink) {
  if (valid && excluded) {
    sink.Detail(ids::kDetailExcluded, line);
    return kExcludeExcluded;
  }
  // A valid address that cannot be formatted falls through and is counted as skipped, like an
  // invalid one.
  if (valid && job.FormatLine(record, line, out)) {
    sink.Write(out);
    return kExcludeWritten;
  }
  sink.Detail(ids::kDetailInvalid, line);
  return kExcludeSkipped;
}

bool FinishExcludePass(JobContext& job, SourcePass& pass, const LineCounts& counts) {
  const std::uint32_t written = counts[kExcludeWritten];
  const std::uint32_t excluded = counts[kExcludeExcluded];
  const std::uint32_t skipped = counts[kExcludeSkipped];

  job.Log(ids::kProcessTime, pass.Seconds());
  job.SetProgress(100);
  // The summary tells of a result that is about to be committed: after a stop,
  // a failed read or write, or an exclude file changed under the job there is
  // none.
  if (pass.Close() && !job.stop_requested()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
    if (excluded > 0) {
      job.Log(ids::kLinesExcluded, static_cast<int>(excluded));
    } else {
      job.Log(ids::kNothingExcluded);
    }
    if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    tally.lines_written = written;
    tally.invalid_lines = skipped;
    tally.lines_filtered = excluded;
  }
  // Reached after a stop or a failed Close too; the result of CloseAndCommit, not the summary
  // above, tells whether the destination was replaced.
  return pass.CloseAndCommit(true);
}

}  // namespace plk

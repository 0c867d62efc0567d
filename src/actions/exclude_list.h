// ExcludeList (Action::kExclude): Exclude emails from list.
//
// Loads the exclude file (setting `Exclude`) through the list loader and its
// cache, then streams the source: a line whose address is in the exclude
// list is dropped with an EXC detail line, a line without a valid address is
// dropped with an INV detail line, every other line is written normalised, in
// source order. A key match counts only when the two addresses' text is the
// same (letter case aside), so two addresses that merely share a key never
// exclude each other.
//
// An exclude file whose tables would exceed the job's memory budget goes the
// external path (external_path.h), with the same result and log: both paths
// decide each line with DecideExcludeLine and end with FinishExcludePass.
//
// Runs on the job's worker thread. Returns true when the result was
// committed; false when the exclude file or the source could not be used,
// the job was stopped, or the result could not be written or committed (the
// destination is then untouched).
#ifndef PLK_ACTIONS_EXCLUDE_LIST_H_
#define PLK_ACTIONS_EXCLUDE_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "engine/job_context.h"

namespace plk {

bool ExcludeList(JobContext& job);

// What the pass over the source makes of a line (the kinds it counts).
enum ExcludeLineKind : std::uint8_t { kExcludeWritten, kExcludeExcluded, kExcludeSkipped };

// Decides one source line: `valid` tells that `record` holds the line's
// address, `excluded` that the exclude list holds it. Writes the line
// normalised (formatted into `out`) or its EXC or INV detail line through
// `sink`, and returns its kind. Safe on any worker.
std::uint8_t DecideExcludeLine(const JobContext& job, bool valid, const AddressLine& record,
                               bool excluded, std::u16string_view line, std::u16string& out,
                               LineSink& sink);

// Ends the pass whose lines were counted in `counts`: the process time, and
// for a sound pass not stopped the summary and the job's tally; then
// commits. True when the result was committed.
bool FinishExcludePass(JobContext& job, SourcePass& pass, const LineCounts& counts);

}  // namespace plk

#endif  // PLK_ACTIONS_EXCLUDE_LIST_H_

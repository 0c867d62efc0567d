// RemoveDuplicates (Action::kRemoveDuplicates): writes the source list again with every
// address once. The first line that carries an address stays, in source
// order and in normalised form; later lines with the same address and lines
// without a valid address are dropped (DUP detail lines for the duplicates).
// A list whose tables would exceed the job's memory budget goes the external
// path (external_path.h), with the same result and log: both paths decide
// each line with DecideDedupeLine and end with FinishDedupePass. Returns true
// when the result was committed.
#ifndef PLK_ACTIONS_REMOVE_DUPLICATES_H_
#define PLK_ACTIONS_REMOVE_DUPLICATES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "engine/job_context.h"

namespace plk {

bool RemoveDuplicates(JobContext& job);

// What the write pass makes of a source line (the kinds it counts).
enum DedupeLineKind : std::uint8_t { kDedupeSaved, kDedupeDropped, kDedupeInvalid };

// Decides one line of the write pass: `record` is the line's record, null for
// a line without a valid address; `duplicate` that an earlier line holds its
// address. Writes the line normalised (formatted into `out`) or its DUP
// detail line through `sink`, and returns its kind. Safe on any worker.
std::uint8_t DecideDedupeLine(const JobContext& job, const AddressLine* record, bool duplicate,
                              std::u16string_view line, std::u16string& out, LineSink& sink);

// Ends the write pass whose lines were counted in `counts`: the process time,
// and for a sound pass the lines saved and dropped and the job's tally; then
// commits. True when the result was committed.
bool FinishDedupePass(JobContext& job, SourcePass& pass, const LineCounts& counts);

}  // namespace plk

#endif  // PLK_ACTIONS_REMOVE_DUPLICATES_H_
